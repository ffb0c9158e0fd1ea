/*
 * Shows telemetry values as a line or bar chart of records, or as a whole-range chart of
 * per-column extremes, inside a TrendChartView. Each draw call builds a plan (planChart or
 * planRangeChart) and turns it into series. showSeries then builds a fresh QChart with a category
 * axis for records and one for values, replacing and deleting the old chart. relabel spaces time
 * labels over the plot width and puts them on the record axis, again after each plot-area or
 * visible-range change. The view calls hoverTextAt for tooltips and a paint callback for ticks,
 * limit lines and the marked record; pointAt maps a view position to a series and row for hovering
 * and clicks.
 */
#include "ui/trend_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHash>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "input/received_frames.h"
#include "ui/control_names.h"
#include "ui/trend_bars.h"
#include "ui/trend_chart_view.h"

namespace orvek::ui {

namespace {

// The category axis keys its labels by text: repeats (and the empty label
// that ends the axis) get zero-width spaces appended, which draw as nothing.
const QChar kInvisible(0x200B);

// Colour of the record axis line and of the ticks drawn by drawTicks.
const QColor kAxisColour(150, 150, 150);

// Line charts of up to this many rows mark each point.
constexpr int kMarkedRows = 60;

// Axis labels are rich text: labels go in escaped and come back plain.
QString axisText(const QString& label) { return label.toHtmlEscaped(); }

// &amp; is replaced last: a label "&lt;" is escaped to "&amp;lt;" and comes back as "&lt;", where
// replacing &amp; first would turn it into "<".
QString plainText(QString s) {
    s.remove(kInvisible);
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Room one label needs on the axis beyond its text: the margins of the text
// item and the padding the axis keeps on both sides, with a little to spare.
constexpr qreal kLabelRoom = 24.0;

// The record axis, without labels: relabel() puts its labels and ticks on it.
QCategoryAxis* newRecordAxis() {
    // Labels stand on their tick's value rather than centred between two category bounds.
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    axis->setMinorGridLineVisible(false);
    return axis;
}

// The value axis: its ticks and labels as planned.
QCategoryAxis* newValueAxis(const ValueAxisPlan& plan) {
    // The start value is the plan's minimum, so the first appended tick's range starts there.
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(plan.min, plan.max);
    axis->setStartValue(plan.min);
    for (const ValueTick& tick : plan.ticks) axis->append(QString::fromStdString(tick.label), tick.value);
    return axis;
}

// Null when the chart has no horizontal axis or it is not a category axis, as in the empty chart
// shown before the first draw.
QCategoryAxis* categoryAxisOf(const QChart* chart) {
    const auto axes = chart->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.first());
}

// The labels with text on the axis that stand in view.
QList<std::pair<double, QString>> labelsInView(const QChart* chart) {
    QList<std::pair<double, QString>> out;
    QCategoryAxis* axis = categoryAxisOf(chart);
    if (!axis) return out;
    for (const QString& label : axis->categoriesLabels()) {
        // With labels on their values, a category's end value is where its label stands. The
        // closing label is all zero-width spaces, so it is empty once plain and dropped.
        const double x = axis->endValue(label);
        const QString text = plainText(label);
        if (x >= axis->min() && x <= axis->max() && !text.isEmpty()) out.append({x, text});
    }
    return out;
}

}  // namespace

// The view's paint callback draws ticks, then limit lines, then the marker, so the marker ends up
// on top.
TrendChart::TrendChart(const orvek::TelemetryStore& store, std::string separator, QWidget* parent)
    : QWidget(parent), store_(store), separator_(std::move(separator)),
      view_(new TrendChartView([this](const QPoint& pos) { return hoverTextAt(pos); },
                               [this](QPainter* painter) {
                                   drawTicks(painter);
                                   drawLimitLines(painter);
                                   drawMarker(painter);
                               })) {
    setObjectName(control::kTrendChart);
    setToolTip(QStringLiteral("graphical value"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The time labels depend on the visible record range, so a zoom or scroll plans them again.
    connect(view_, &TrendChartView::visibleRangeChanged, this, [this] {
        relabel();
        view_->viewport()->update();
    });
    connect(view_, &TrendChartView::clicked, this, [this](const QPoint& pos) {
        // A column of the whole-range chart is no record of the tabs.
        if (const auto p = pointAt(pos); p && !range_) emit recordClicked(p->row);
    });
    view_->chart()->legend()->setAlignment(Qt::AlignBottom);
    // Until the first chart: an empty chart; series 1 in the theme's first colour.
    auto* probe = new QLineSeries();
    view_->chart()->addSeries(probe);
    firstColor_ = probe->color();
    view_->chart()->removeSeries(probe);
    delete probe;
}

TrendChart::~TrendChart() = default;

// bars_ is set before draw because planChart and makeSeries read it; bars get a 1-pixel outline,
// lines a 2-pixel pen.
void TrendChart::drawSingleChart(int slot, const QString& legendText, bool bars) {
    bars_ = bars;
    draw(orvek::typeOfSlot(slot), {Column{slot, legendText, firstColor_}}, bars ? 1.0 : 2.0);
}

void TrendChart::drawTripleChart(int a, int b, int c, const QString& legendA, const QString& legendB,
                                 const QString& legendC) {
    // firstColor_ is overwritten here, so single and range charts drawn later use this colour. The
    // triple chart keeps bars_ from the last single chart.
    firstColor_ = QColor(70, 130, 180);
    draw(orvek::FrameType::Aocs,
         {Column{a, legendA, firstColor_}, Column{b, legendB, QColor(34, 139, 34)},
          Column{c, legendC, QColor(176, 48, 96)}},
         bars_ ? 1.0 : 2.0);
}

QList<double> TrendChart::labelPositions() const {
    QList<double> out;
    for (const auto& [x, text] : labelsInView(chart())) out.append(x);
    return out;
}

QStringList TrendChart::axisLabels() const {
    QStringList out;
    for (const auto& [x, text] : labelsInView(chart())) out.append(text);
    return out;
}

QStringList TrendChart::valueAxisLabels() const {
    const auto axes = chart()->axes(Qt::Vertical);
    // Labels of the value axis as planned, escapes and all, in the order they were appended.
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.first());
    return axis ? axis->categoriesLabels() : QStringList();
}

QStringList TrendChart::seriesNames() const {
    QStringList names;
    for (QAbstractSeries* s : chart()->series()) names.append(s->name());
    return names;
}

QList<QColor> TrendChart::seriesColors() const {
    QList<QColor> colors;
    for (QAbstractSeries* s : chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s)) colors.append(line->pen().color());
    return colors;
}

bool TrendChart::isBarChart() const { return barsItem_ != nullptr; }

// A bar chart's outline width comes from the bars item, since its line series only stand in the
// legend.
qreal TrendChart::penWidth() const {
    const auto series = chart()->series();
    if (series.isEmpty()) return 0;
    if (barsItem_) return barsItem_->penWidth();
    if (auto* line = qobject_cast<QLineSeries*>(series.first())) return line->pen().widthF();
    return 0;
}

// The record axis is 0-based; adding 1 gives row numbers, as setVisibleRows undoes.
double TrendChart::visibleFirstRow() const {
    QValueAxis* axis = view_->recordAxis();
    return axis ? axis->min() + 1.0 : 0.0;
}

double TrendChart::visibleLastRow() const {
    QValueAxis* axis = view_->recordAxis();
    return axis ? axis->max() + 1.0 : 0.0;
}

void TrendChart::setVisibleRows(double first, double last) { view_->setVisibleRange(first - 1.0, last - 1.0); }

QString TrendChart::pointText(int series, int row) const {
    // Returns empty text for a series or row outside the current plan.
    if (series < 0 || series >= static_cast<int>(plan_.slotsShown.size()) || row < 1 || row > plan_.rows()) return {};
    const QStringList names = seriesNames();
    const QString name = series < names.size() ? names[series] : QString();
    const std::string_view unit = orvek::slotUnit(plan_.slotsShown[static_cast<std::size_t>(series)]);
    const auto withUnit = [&](double v) {
        QString text = QString::fromStdString(orvek::valueText(v, separator_));
        if (!unit.empty()) text += u' ' + QString::fromLatin1(unit.data(), static_cast<qsizetype>(unit.size()));
        return text;
    };
    // In a range chart, row i+1 is column i. Its time span runs from its own start to one
    // millisecond before the next column's start, both ends inclusive.
    if (range_) {
        const auto i = static_cast<std::size_t>(row - 1);
        const archive::ColumnExtremes& c = range_->columns[i];
        const std::int64_t from = range_->columnStartMs(i);
        const std::int64_t to = range_->columnStartMs(i + 1) - 1;
        const auto text = [](std::int64_t ms) { return QString::fromStdString(formatUtcTimeOfMs(ms)); };
        return QStringLiteral("%1 records\n%2 to %3\n%4 = %5 to %6")
            .arg(c.records)
            .arg(text(from), text(to), name, withUnit(c.min), withUnit(c.max));
    }
    // Record charts always have a frame type in the plan, so the dereference needs planChart to
    // have set it.
    const orvek::TelemetryRecord& record = store_.record(*plan_.type, row);
    const QString time = record.timestamp.empty() ? QStringLiteral("no receive time")
                                                   : QString::fromLatin1(record.timestamp.data(), static_cast<qsizetype>(record.timestamp.size()));
    return QStringLiteral("record %1\n%2\n%3 = %4").arg(row).arg(time, name, withUnit(valueAt(series, row)));
}

QString TrendChart::hoverTextAt(const QPoint& viewPos) const {
    const auto p = pointAt(viewPos);
    return p ? pointText(p->series, p->row) : QString();
}

// Maps view to scene to chart coordinates, rejects points outside the plot, and rounds the x value
// to the nearest row. Example: x value 4.4 rounds to 4, giving row 5.
std::optional<TrendChart::Point> TrendChart::pointAt(const QPoint& viewPos) const {
    const int rows = plan_.rows();
    const int seriesCount = static_cast<int>(plan_.slotsShown.size());
    if (rows == 0 || seriesCount == 0) return std::nullopt;
    QChart* c = chart();
    const QPointF scenePos = view_->mapToScene(viewPos);
    const QPointF chartPos = c->mapFromScene(scenePos);
    if (!c->plotArea().contains(chartPos)) return std::nullopt;
    const QPointF value = c->mapToValue(chartPos);
    const int row = static_cast<int>(std::lround(value.x())) + 1;
    if (row < 1 || row > rows) return std::nullopt;
    // A column of the whole-range chart: anywhere over it, when it has records.
    if (range_) {
        // Empty columns draw nothing, so they give no point.
        if (range_->columns[static_cast<std::size_t>(row - 1)].records == 0) return std::nullopt;
        return Point{0, row};
    }

    if (isBarChart()) {
        // Bars of a row stand side by side, kBarWidth rows wide together.
        const double offset = value.x() - xOfRow(row) + kBarWidth / 2;
        if (offset < 0 || offset >= kBarWidth) return std::nullopt;
        const int series = std::min(static_cast<int>(offset / kBarWidth * seriesCount), seriesCount - 1);
        const double v = valueAt(series, row);
        const double bottom = std::min(0.0, v);
        const double top = std::max(0.0, v);
        // The value span of 4 pixels: pixel y grows downwards, so the value at 0 minus the value
        // at 4 is positive. The bar is hit within that margin above its top or below its bottom.
        const double tolerance = (c->mapToValue(QPointF(0, 0)).y() - c->mapToValue(QPointF(0, 4)).y());
        if (value.y() < bottom - tolerance || value.y() > top + tolerance) return std::nullopt;
        return Point{series, row};
    }

    // Lines: the series whose point of that row lies nearest, within 8 pixels.
    int best = -1;
    // Starts at the 8-pixel limit. With <=, a later series at equal distance wins.
    double bestDistance = 8.0;
    for (int s = 0; s < seriesCount; ++s) {
        const QPointF p = c->mapToPosition(QPointF(xOfRow(row), valueAt(s, row)));
        const double d = std::hypot(p.x() - chartPos.x(), p.y() - chartPos.y());
        if (d <= bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    if (best < 0) return std::nullopt;
    return Point{best, row};
}

// Returns a null point for a series or row outside the plan, and otherwise the view pixel where
// that point is drawn.
QPoint TrendChart::viewPosOf(int series, int row) const {
    if (series < 0 || series >= static_cast<int>(plan_.slotsShown.size()) || row < 1 || row > plan_.rows()) return {};
    QChart* c = chart();
    QPointF value(xOfRow(row), valueAt(series, row));
    if (isBarChart()) {
        // The middle of the series' bar.
        const int seriesCount = static_cast<int>(plan_.slotsShown.size());
        // Horizontally the middle of the series' slice; vertically halfway between zero and the
        // value, inside the bar.
        value = QPointF(xOfRow(row) - kBarWidth / 2 + (series + 0.5) * kBarWidth / seriesCount, value.y() / 2);
    }
    return view_->mapFromScene(c->mapToScene(c->mapToPosition(value)));
}

// Repaints only on a change; the marker is painted by drawMarker.
void TrendChart::setMarkedRecord(int n) {
    if (n == marked_) return;
    marked_ = n;
    view_->viewport()->update();
}

QChartView* TrendChart::chartView() const { return view_; }

QChart* TrendChart::chart() const { return view_->chart(); }

// Column c matches plan_.values[c], so plan_ must be set before this runs.
TrendChart::Series TrendChart::makeSeries(const QList<Column>& columns, qreal penWidth) const {
    Series out;
    const int rows = plan_.rows();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const Column& col = columns[c];
        const std::vector<double>& values = plan_.values[static_cast<std::size_t>(c)];
        auto* line = new QLineSeries();
        line->setName(col.name);
        line->setPen(QPen(col.color, penWidth));
        out.shown.append(line);
        if (bars_) {  // the line stands only in the legend; the bars item draws the values
            out.barValues.append(QList<double>(values.begin(), values.end()));
            out.barColours.append(col.color);
            continue;
        }
        QList<QPointF> points;
        points.reserve(rows);
        for (int i = 0; i < rows; ++i) points.append(QPointF(xOfRow(i + 1), values[static_cast<std::size_t>(i)]));
        line->replace(points);
        // Markers appear only when there are at most kMarkedRows rows.
        line->setPointsVisible(rows <= kMarkedRows);
    }
    return out;
}

// range_ is cleared before planning, so valueAt, pointText and drawMarker treat the new chart as a
// record chart.
void TrendChart::draw(std::optional<orvek::FrameType> type, const QList<Column>& columns, qreal penWidth) {
    std::vector<int> slotsShown;
    for (const Column& col : columns) slotsShown.push_back(col.slot);
    range_.reset();
    plan_ = planChart(store_, type, slotsShown, bars_);
    showSeries(makeSeries(columns, penWidth), penWidth);
}

// Each non-empty column adds two points at the same x, its minimum then its maximum. The one line
// joins consecutive points, so each column is a vertical stroke joined to the next column's
// minimum.
void TrendChart::drawRangeChart(const archive::RangeChart& range, const QString& legendText) {
    range_ = range;
    plan_ = planRangeChart(range);
    Series series;
    auto* line = new QLineSeries();
    line->setName(legendText);
    line->setPen(QPen(firstColor_, 1.0));
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(range.columns.size() * 2));
    for (std::size_t i = 0; i < range.columns.size(); ++i) {
        const archive::ColumnExtremes& c = range.columns[i];
        if (c.records == 0) continue;
        const double x = xOfRow(static_cast<int>(i) + 1);
        points.append(QPointF(x, c.min));
        points.append(QPointF(x, c.max));
    }
    line->replace(points);
    series.shown.append(line);
    // bars_ is off during showSeries, so no bars item is made for a range chart; the user's choice
    // comes back for the next record chart.
    const bool bars = std::exchange(bars_, false);
    showSeries(std::move(series), 1.0);
    bars_ = bars;
}

// Example before layout: plot width 0 and view 600 wide give 520 columns.
int TrendChart::plotColumns() const {
    const double width = chart()->plotArea().width();
    // Before the first layout: the view less the room the axes take.
    return std::max(1, width >= 50 ? static_cast<int>(std::lround(width)) : view_->width() - 80);
}

int TrendChart::pointCount() const {
    const auto series = chart()->series();
    auto* line = series.isEmpty() ? nullptr : qobject_cast<QLineSeries*>(series.first());
    return line ? static_cast<int>(line->count()) : 0;
}

void TrendChart::showSeries(Series series, qreal penWidth) {
    // Cleared so drawTicks draws nothing until relabel plans the ticks for the new chart.
    timeAxis_ = {};
    // A single chart shows its parameter's limits, and the value axis
    // reaches them even when every value lies far inside.
    linesShown_ = series.shown.size() == 1 ? limitLines_ : QList<LimitLine>{};
    // With no rows the plan's value range means nothing, so it starts at the first limit. Example:
    // limits 10 and 50 give a value axis from 10 to 50.
    if (plan_.rows() == 0 && !linesShown_.isEmpty()) plan_.valueMin = plan_.valueMax = linesShown_.front().value;
    for (const LimitLine& line : linesShown_) {
        plan_.valueMin = std::min(plan_.valueMin, line.value);
        plan_.valueMax = std::max(plan_.valueMax, line.value);
    }

    // A fresh chart per draw; the old one is deleted only after the view holds the new one.
    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);

    auto* xAxis = newRecordAxis();
    // Label width to plan with: a time of day; relabel() widens it when a
    // label it places is wider.
    labelWidth_ = QFontMetricsF(xAxis->labelsFont()).horizontalAdvance(QStringLiteral("00:00:00"));
    // The view gets the full record range for its zoom and scroll; the axis starts out showing all
    // of it.
    view_->setFullRange(plan_.axisMin(), plan_.axisMax());
    xAxis->setRange(plan_.axisMin(), plan_.axisMax());
    valueAxis_ = planValueAxis(plan_.valueMin, plan_.valueMax, separator_);
    auto* yAxis = newValueAxis(valueAxis_);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    xAxis->setLinePen(QPen(kAxisColour, 1));  // after the chart's theme has set its own

    for (QAbstractSeries* s : series.shown) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    }

    QChart* old = view_->chart();
    view_->setChart(chart);
    // setChart releases the old chart without deleting it. Deleting it also deletes its series,
    // axes and old bars item, so barsItem_ is reset next.
    delete old;
    // Queued: relabel changes the margins, which lays the chart out again. Once the margins no
    // longer change, relabel leaves them alone and the repeats stop.
    connect(chart, &QChart::plotAreaChanged, this, &TrendChart::relabel, Qt::QueuedConnection);
    barsItem_ = nullptr;
    if (bars_) {
        // Made after setChart, with the chart as its parent item, so it is deleted with the chart.
        barsItem_ = new TrendBars(chart, std::move(series.barValues), std::move(series.barColours), penWidth);
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            if (barsItem_) barsItem_->geometryChanged();
        });
        // Scrolling or zooming changes the axis range without moving the plot area, and the bars
        // must be mapped again.
        connect(xAxis, &QValueAxis::rangeChanged, this, [this] {
            if (barsItem_) barsItem_->geometryChanged();
        });
    }
    relabel();
}

void TrendChart::relabel() {
    QChart* c = chart();
    QCategoryAxis* axis = categoryAxisOf(c);
    if (!axis) return;
    double plotWidth = c->plotArea().width();
    // Fallback before the first layout. Example: a 600-pixel view gives 520; a 150-pixel view
    // gives 100.
    if (plotWidth < 50) plotWidth = std::max(100, view_->width() - 80);  // before the first layout

    timeAxis_ = spaceLabels(axis, plotWidth);
    // Half a label plus 2 pixels on each side, so labels centred on the plot's left and right
    // edges fit. Example: label width 50.3 gives ceil(25.15) + 2 = 28.
    const int half = static_cast<int>(std::ceil(labelWidth_ / 2)) + 2;
    // The value axis's top label stands centred on the plot's top edge: the
    // margin above leaves room for its upper half.
    int top = 4;
    const auto vertical = c->axes(Qt::Vertical);
    if (!vertical.isEmpty()) top = std::max(top, static_cast<int>(std::ceil(QFontMetricsF(vertical.first()->labelsFont()).height() / 2)) + 2);
    // Margins are set only when they differ, since each change lays the chart out again and fires
    // plotAreaChanged.
    if (c->margins() != QMargins(half, top, half, 0)) c->setMargins(QMargins(half, top, half, 0));
    putLabels(axis);
}

// Plans, measures every label, and plans again with the wider width whenever a label is wider than
// labelWidth_. labelWidth_ only grows, and the loop ends on a pass that widens nothing.
TimeAxisPlan TrendChart::spaceLabels(const QCategoryAxis* axis, double plotWidth) {
    TimeAxisPlan ticks;
    const QFontMetricsF metrics(axis->labelsFont());
    for (bool widened = true; widened;) {
        ticks = planTimeAxis(plan_, axis->min(), axis->max(), plotWidth, labelWidth_ + kLabelRoom);
        widened = false;
        for (const TimeTick& tick : ticks.ticks) {
            const qreal width = metrics.horizontalAdvance(QString::fromStdString(tick.label));
            if (width > labelWidth_) {
                labelWidth_ = width;
                widened = true;
            }
        }
    }
    return ticks;
}

// Each label ends a range that starts left of the axis or at the label
// before; a last, unlabelled range runs past the axis's end.
void TrendChart::putLabels(QCategoryAxis* axis) const {
    // Blocked so removing and appending labels emits nothing; one categoriesChanged follows at the
    // end.
    QSignalBlocker quiet(axis);
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    const std::vector<TimeTick>& ticks = timeAxis_.ticks;
    if (ticks.empty()) return;
    // The first range starts one unit left of both the axis minimum and the first tick, so the
    // first label closes a range that begins outside the view.
    axis->setStartValue(std::min(axis->min(), ticks.front().x) - 1.0);
    QHash<QString, int> seen;
    for (const TimeTick& tick : ticks) {
        const QString label = axisText(QString::fromStdString(tick.label));
        // Repeated labels get one more zero-width space each time. Example: "12:00", "12:00"
        // become "12:00" and "12:00" plus one space; two empty labels become "" and one space, and
        // the closing label then gets three.
        int& repeats = seen[label];
        axis->append(label + QString(repeats, kInvisible), tick.x);
        ++repeats;
    }
    axis->append(QString(seen.value(QString()) + 1, kInvisible), std::max(axis->max(), ticks.back().x) + 1.0);
    quiet.unblock();
    // Emitted by hand after unblocking, so the axis updates once with all its labels.
    Q_EMIT axis->categoriesChanged();
}

// Ticks are 4-pixel strokes below the plot, at each planned tick inside the visible record range.
// The x value maps linearly from the axis's min..max onto the plot's left..right, shifted by the
// chart's scene position because plotArea is in chart coordinates.
void TrendChart::drawTicks(QPainter* painter) const {
    QValueAxis* axis = view_->recordAxis();
    const QChart* c = chart();
    const QRectF plot = c->plotArea();
    if (!axis || plan_.rows() == 0 || plot.width() <= 0 || axis->max() <= axis->min()) return;
    painter->save();
    painter->setPen(QPen(kAxisColour, 1));
    const QPointF origin = c->mapToScene(QPointF(0, 0));
    for (const TimeTick& tick : timeAxis_.ticks) {
        if (tick.x < axis->min() || tick.x > axis->max()) continue;
        const double x = origin.x() + plot.left() + (tick.x - axis->min()) * plot.width() / (axis->max() - axis->min());
        const double y = origin.y() + plot.bottom();
        painter->drawLine(QPointF(x, y), QPointF(x, y + 4));
    }
    painter->restore();
}

void TrendChart::drawMarker(QPainter* painter) const {
    QValueAxis* axis = view_->recordAxis();
    const QChart* c = chart();
    const QRectF plot = c->plotArea();
    // No marker on range charts, for rows outside the plan, or when the marked row is out of view.
    if (!axis || range_ || marked_ < 1 || marked_ > plan_.rows() || axis->max() <= axis->min()) return;
    const double x = xOfRow(marked_);
    if (x < axis->min() || x > axis->max()) return;
    const QPointF origin = c->mapToScene(QPointF(0, 0));
    const double px = origin.x() + plot.left() + (x - axis->min()) * plot.width() / (axis->max() - axis->min());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(markerColour(), 1, Qt::DashLine));
    painter->drawLine(QPointF(px, origin.y() + plot.top()), QPointF(px, origin.y() + plot.bottom()));
    painter->restore();
}

// Each limit is a dashed line across the plot at its value, mapped linearly over the planned value
// axis. Its name stands right-aligned 4 pixels from the plot's right edge, 2 pixels above the
// line.
void TrendChart::drawLimitLines(QPainter* painter) const {
    const QChart* c = chart();
    if (!c || linesShown_.isEmpty() || valueAxis_.max <= valueAxis_.min) return;
    const QRectF plot = c->plotArea();
    const QPointF origin = c->mapToScene(QPointF(0, 0));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const LimitLine& line : linesShown_) {
        const double y = origin.y() + plot.bottom() -
                         (line.value - valueAxis_.min) * plot.height() / (valueAxis_.max - valueAxis_.min);
        painter->setPen(QPen(line.colour, 1, Qt::DashLine));
        painter->drawLine(QPointF(origin.x() + plot.left(), y), QPointF(origin.x() + plot.right(), y));
        painter->setPen(line.colour.darker(130));
        const QFontMetricsF fm(painter->font());
        painter->drawText(QPointF(origin.x() + plot.right() - fm.horizontalAdvance(line.name) - 4, y - 2), line.name);
    }
    painter->restore();
}

// Gives 0.0 for a series or row outside the plan, or a slot outside the catalogue. Range charts
// read their planned column values; record charts read the record's value of that slot from the
// store.
double TrendChart::valueAt(int series, int row) const {
    if (series < 0 || series >= static_cast<int>(plan_.slotsShown.size()) || row < 1 || row > plan_.rows()) return 0.0;
    const int slot = plan_.slotsShown[static_cast<std::size_t>(series)];
    if (slot < 0 || slot >= orvek::kSlotCount) return 0.0;
    if (range_) return plan_.values[static_cast<std::size_t>(series)][static_cast<std::size_t>(row - 1)];
    return store_.record(*plan_.type, row).values[static_cast<std::size_t>(slot)];
}

}  // namespace orvek::ui
