#include "ui/trend_chart.h"

#include <QGraphicsItem>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHash>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/value_text.h"

namespace orvek::ui {

namespace {

// Row i (1-based) stands at x = i - 1, where a bar series puts its i-th bar.
double xOfRow(int row) { return row - 1.0; }

// Row labels may repeat or be empty, but the category axis keys its labels by
// text: repeats get zero-width spaces appended, which draw as nothing.
const QChar kInvisible(0x200B);

const QColor kAxisColour(150, 150, 150);

// Width of the bars of one row, in rows.
constexpr double kBarWidth = 0.8;

// Line charts of up to this many rows mark each point.
constexpr int kMarkedRows = 60;

QString timeOfDay(const std::string& timestamp) {
    // Characters 12 to 19: the time of day of "YYYY-MM-DD HH:MM:SS".
    if (timestamp.size() <= 11) return {};
    return QString::fromLatin1(timestamp.substr(11, 8));
}

// Axis labels are rich text: row labels go in escaped and come back plain.
QString axisText(const QString& label) { return label.toHtmlEscaped(); }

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

// Label strides, in ticks: 1, 2, 5, 10, 20, 50, ...
int niceMultiple(double atLeast) {
    for (int base = 1;; base *= 10) {
        for (int m : {1, 2, 5})
            if (m * base >= atLeast) return m * base;
        if (base > 100000000) return base * 10;
    }
}

}  // namespace

// The bars of a bar chart, drawn over the plot area as rectangles: a bar
// series of Qt Charts makes one graphics item per bar, far too slow for 1000
// rows of three series. The legend shows an empty line series per column.
class TrendBars : public QGraphicsItem {
public:
    TrendBars(QChart* chart, QList<QList<double>> values, QList<QColor> colours, qreal penWidth)
        : QGraphicsItem(chart), chart_(chart), values_(std::move(values)), colours_(std::move(colours)),
          penWidth_(penWidth), rect_(chart->plotArea()) {
        setZValue(4);  // with the series, above the grid, below the legend
        setAcceptedMouseButtons(Qt::NoButton);
    }

    const QList<QList<double>>& values() const { return values_; }
    const QList<QColor>& colours() const { return colours_; }
    qreal penWidth() const { return penWidth_; }

    // The scene's index finds the item under the rectangle it had when it was
    // placed, so the rectangle changes only after prepareGeometryChange(); an
    // item deleted under a rectangle other than its indexed one stays in the
    // index and is painted after it is gone.
    void geometryChanged() {
        prepareGeometryChange();
        rect_ = chart_->plotArea();
        update();
    }

    QRectF boundingRect() const override { return rect_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = chart_->plotArea();
        const auto axes = chart_->axes(Qt::Horizontal);
        auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
        if (!axis || values_.isEmpty() || plot.isEmpty()) return;
        // The value-to-pixel mapping is linear: two points give it.
        const QPointF p0 = chart_->mapToPosition(QPointF(0, 0));
        const QPointF p1 = chart_->mapToPosition(QPointF(1, 1));
        const double sx = p1.x() - p0.x();
        const double sy = p1.y() - p0.y();
        const int count = static_cast<int>(values_.size());
        const double share = kBarWidth / count;
        const int rows = static_cast<int>(values_.first().size());
        const int firstRow = std::max(1, static_cast<int>(std::floor(axis->min())) + 1);
        const int lastRow = std::min(rows, static_cast<int>(std::ceil(axis->max())) + 1);
        painter->save();
        painter->setClipRect(plot);
        painter->setRenderHint(QPainter::Antialiasing, false);
        QList<QRectF> rects;
        rects.reserve(std::max(0, lastRow - firstRow + 1));
        for (int s = 0; s < count; ++s) {
            rects.clear();
            const QList<double>& column = values_[s];
            for (int row = firstRow; row <= lastRow; ++row) {
                const double left = xOfRow(row) - kBarWidth / 2 + s * share;
                const double x = p0.x() + left * sx;
                const double y = p0.y() + column[row - 1] * sy;
                rects.append(QRectF(QPointF(x, std::min(y, p0.y())),
                                    QPointF(x + share * sx, std::max(y, p0.y()))));
            }
            QPen pen(colours_[s].darker(130), penWidth_);
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->setBrush(colours_[s]);
            painter->drawRects(rects);
        }
        painter->restore();
    }

private:
    QChart* chart_;
    QList<QList<double>> values_;
    QList<QColor> colours_;
    qreal penWidth_;
    QRectF rect_;  // the plot area when last announced
};

// The chart view: wheel zooms the record axis around the mouse, dragging pans
// it, a double click shows all rows again; hovering a point shows its text.
class TrendChartView : public QChartView {
public:
    explicit TrendChartView(TrendChart* owner) : owner_(owner) {
        setRenderHint(QPainter::Antialiasing, false);
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
    }

    // Full extent of the record axis of the chart on show.
    double fullMin = -0.5;
    double fullMax = 0.5;

    QValueAxis* recordAxis() const {
        if (!chart()) return nullptr;
        const auto axes = chart()->axes(Qt::Horizontal);
        return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    }

    void setVisibleRange(double lo, double hi) {
        QValueAxis* axis = recordAxis();
        if (!axis) return;
        const double full = fullMax - fullMin;
        double width = std::clamp(hi - lo, std::min(2.0, full), full);
        lo = std::clamp(lo, fullMin, fullMax - width);
        axis->setRange(lo, lo + width);
        owner_->relabel();
    }

    void resetRange() { setVisibleRange(fullMin, fullMax); }

protected:
    void wheelEvent(QWheelEvent* event) override {
        QValueAxis* axis = recordAxis();
        const QRectF plot = chart() ? chart()->plotArea() : QRectF();
        if (!axis || plot.width() <= 0 || event->angleDelta().y() == 0) {
            event->ignore();
            return;
        }
        const double lo = axis->min();
        const double hi = axis->max();
        const double posX = std::clamp(event->position().x(), plot.left(), plot.right());
        const double anchor = lo + (posX - plot.left()) / plot.width() * (hi - lo);
        const double factor = std::pow(0.85, event->angleDelta().y() / 120.0);  // one notch: 15 % in
        setVisibleRange(anchor - (anchor - lo) * factor, anchor + (hi - anchor) * factor);
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && recordAxis()) {
            dragging_ = true;
            dragStartX_ = event->position().x();
            dragStartMin_ = recordAxis()->min();
            dragStartMax_ = recordAxis()->max();
            setCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (dragging_) {
            const QRectF plot = chart()->plotArea();
            if (plot.width() > 0) {
                const double shift = (event->position().x() - dragStartX_) / plot.width() *
                                     (dragStartMax_ - dragStartMin_);
                setVisibleRange(dragStartMin_ - shift, dragStartMax_ - shift);
            }
            event->accept();
            return;
        }
        const QString text = owner_->hoverTextAt(event->position().toPoint());
        if (!text.isEmpty())
            QToolTip::showText(event->globalPosition().toPoint(), text, this);
        else if (QToolTip::isVisible() && QToolTip::text() != owner_->toolTip())
            QToolTip::hideText();
        QChartView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (dragging_ && event->button() == Qt::LeftButton) {
            dragging_ = false;
            unsetCursor();
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            resetRange();
            event->accept();
            return;
        }
        QChartView::mouseDoubleClickEvent(event);
    }

    void drawForeground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawForeground(painter, rect);
        owner_->drawTicks(painter);
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString text = owner_->hoverTextAt(help->pos());
            if (text.isEmpty()) {
                // No point here: the chart's own tool tip ("graphical value").
                event->ignore();
                return false;
            }
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QChartView::viewportEvent(event);
    }

private:
    TrendChart* owner_;
    bool dragging_ = false;
    double dragStartX_ = 0;
    double dragStartMin_ = 0;
    double dragStartMax_ = 0;
};

TrendChart::TrendChart(const orvek::TelemetryStore& store, QWidget* parent)
    : QWidget(parent), store_(store), view_(new TrendChartView(this)) {
    setObjectName(QStringLiteral("MSChart1"));
    setToolTip(QStringLiteral("graphical value"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->chart()->legend()->setAlignment(Qt::AlignBottom);
    // Until the first chart: an empty chart; series 1 in the theme's first colour.
    auto* probe = new QLineSeries();
    view_->chart()->addSeries(probe);
    firstColor_ = probe->color();
    view_->chart()->removeSeries(probe);
    delete probe;
}

TrendChart::~TrendChart() = default;

int TrendChart::roundHalfEven(int num, int den) {
    const int q = num / den;
    const int twiceRem = 2 * (num % den);
    if (twiceRem > den) return q + 1;
    if (twiceRem == den) return (q % 2 == 0) ? q : q + 1;
    return q;
}

void TrendChart::drawSingleChart(int slot, const QString& legendText, bool bars) {
    bars_ = bars;
    const int type = orvek::typeOfSlot(slot);
    draw(type, {Column{slot, legendText, firstColor_}}, kSingleThreshold, kSingleDivisor, bars ? 1.0 : 2.0);
}

void TrendChart::drawTripleChart(int a, int b, int c, const QString& legendA, const QString& legendB,
                                 const QString& legendC) {
    firstColor_ = QColor(70, 130, 180);
    draw(static_cast<int>(orvek::FrameType::Aocs),
         {Column{a, legendA, firstColor_}, Column{b, legendB, QColor(34, 139, 34)},
          Column{c, legendC, QColor(176, 48, 96)}},
         kTripleThreshold, kTripleDivisor, bars_ ? 1.0 : 2.0);
}

void TrendChart::draw(int type, const QList<Column>& columns, int threshold, int divisor, qreal penWidth) {
    const int rows = (type >= 1 && type <= orvek::kTypeCount) ? store_.count(type) : 0;
    type_ = type;
    slots_.clear();
    for (const Column& col : columns) slots_.append(col.slot);
    step_ = rows > threshold ? roundHalfEven(rows, divisor) : 0;

    labels_.clear();
    labels_.reserve(rows);
    for (int i = 1; i <= rows; ++i) labels_.append(timeOfDay(store_.record(type, i).timestamp));

    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);

    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    QList<QAbstractSeries*> series;
    QList<QList<double>> barValues;
    QList<QColor> barColours;
    const int columnCount = static_cast<int>(columns.size());
    for (int c = 0; c < columnCount; ++c) {
        const Column& col = columns[c];
        const bool slotOk = col.slot >= 0 && col.slot < orvek::kSlotCount;
        QList<qreal> values;
        values.reserve(rows);
        for (int i = 1; i <= rows; ++i) {
            const double v = slotOk ? store_.record(type, i).values[static_cast<std::size_t>(col.slot)] : 0.0;
            values.append(v);
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (bars_) {
            auto* legendOnly = new QLineSeries();
            legendOnly->setName(col.name);
            legendOnly->setPen(QPen(col.color, penWidth));
            series.append(legendOnly);
            barValues.append(values);
            barColours.append(col.color);
        } else {
            auto* line = new QLineSeries();
            line->setName(col.name);
            QList<QPointF> points;
            points.reserve(rows);
            for (int i = 0; i < rows; ++i) points.append(QPointF(xOfRow(i + 1), values[i]));
            line->replace(points);
            line->setPen(QPen(col.color, penWidth));
            line->setPointsVisible(rows <= kMarkedRows);
            series.append(line);
        }
    }
    // The record axis; relabel() puts its labels and ticks on it.
    auto* xAxis = new QCategoryAxis();
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setGridLineVisible(false);
    xAxis->setMinorGridLineVisible(false);
    // Label width to plan with: a time of day; relabel() widens it when a
    // label it places is wider (measuring all 1000 would cost more than the
    // rest of the chart).
    labelWidth_ = QFontMetricsF(xAxis->labelsFont()).horizontalAdvance(QStringLiteral("00:00:00"));
    auto* view = view_;
    view->fullMin = xOfRow(1) - 0.5;
    view->fullMax = xOfRow(std::max(rows, 1)) + 0.5;
    xAxis->setRange(view->fullMin, view->fullMax);

    auto* yAxis = new QValueAxis();
    if (!(lo <= hi)) {
        lo = 0.0;
        hi = 1.0;
    }
    if (bars_) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    if (lo == hi) {
        const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    } else if (!bars_) {
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
    yAxis->setRange(lo, hi);
    yAxis->applyNiceNumbers();

    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    xAxis->setLinePen(QPen(kAxisColour, 1));

    for (QAbstractSeries* s : series) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    }

    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
    connect(chart, &QChart::plotAreaChanged, this, &TrendChart::relabel, Qt::QueuedConnection);
    barsItem_ = nullptr;
    if (bars_) {
        barsItem_ = new TrendBars(chart, std::move(barValues), std::move(barColours), penWidth);
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            if (barsItem_) barsItem_->geometryChanged();
        });
        connect(xAxis, &QValueAxis::rangeChanged, this, [this] {
            if (barsItem_) barsItem_->geometryChanged();
        });
    }
    relabel();
}

void TrendChart::drawTicks(QPainter* painter) const {
    QValueAxis* axis = view_->recordAxis();
    const QChart* c = chart();
    const QRectF plot = c->plotArea();
    if (!axis || rowCount() == 0 || plot.width() <= 0 || axis->max() <= axis->min()) return;
    const int k = step_ > 0 ? step_ : 1;
    const double pixelsPerTick = plot.width() / (axis->max() - axis->min()) * k;
    if (pixelsPerTick < 3) return;
    painter->save();
    painter->setPen(QPen(kAxisColour, 1));
    const QPointF origin = c->mapToScene(QPointF(0, 0));
    for (int row : tickedRows()) {
        const double x = origin.x() + plot.left() + (xOfRow(row) - axis->min()) * plot.width() / (axis->max() - axis->min());
        const double y = origin.y() + plot.bottom();
        painter->drawLine(QPointF(x, y), QPointF(x, y + 4));
    }
    painter->restore();
}

void TrendChart::relabel() {
    QChart* c = chart();
    const auto axes = c->axes(Qt::Horizontal);
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.first());
    if (!axis) return;
    const int rows = rowCount();
    const double lo = axis->min();
    const double hi = std::min(axis->max(), xOfRow(std::max(rows, 1)));
    double plotWidth = c->plotArea().width();
    if (plotWidth < 50) plotWidth = std::max(100, view_->width() - 80);  // before the first layout

    // Ticks on every k-th row; labels on every m-th tick, m the smallest of
    // 1, 2, 5, 10, ... that leaves each label room enough. The axis gives each
    // label the same share of its width, so the count of labels decides.
    const int k = step_ > 0 ? step_ : 1;
    const double pixelsPerRow = plotWidth / std::max(axis->max() - lo, 1e-9);
    int m = 1;
    int first = 0;
    int last = -1;
    const QFontMetricsF metrics(axis->labelsFont());
    for (bool widened = true; widened;) {
        const double labelRoom = labelWidth_ + kLabelRoom;
        for (m = niceMultiple(labelRoom / (pixelsPerRow * k));; m = niceMultiple(m + 1)) {
            const int stride = m * k;
            first = static_cast<int>(std::ceil(lo / stride));
            last = static_cast<int>(std::floor(hi / stride));
            const int places = std::max(last - first + 1, 0) + 2;  // labels and the two ends
            if (plotWidth / places >= labelRoom || stride >= rows) break;
        }
        widened = false;
        for (int j = first; j <= last; ++j) {
            const int row = 1 + j * m * k;
            if (row > rows) break;
            const qreal width = metrics.horizontalAdvance(labels_[row - 1]);
            if (width > labelWidth_) {
                labelWidth_ = width;
                widened = true;
            }
        }
    }
    labelStride_ = m * k;
    const int half = static_cast<int>(std::ceil(labelWidth_ / 2)) + 2;
    if (c->margins().left() != half) c->setMargins(QMargins(half, 4, half, 0));

    QSignalBlocker quiet(axis);
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    if (rows == 0) return;
    // Each label ends a range of one stride; a last, unlabelled range keeps
    // the share of each label on the axis the same. The ticks of the rows in
    // between are drawn by the view (drawTicks).
    axis->setStartValue((first - 1.0) * labelStride_);
    QHash<QString, int> seen;
    for (int j = first; j <= last + 1; ++j) {
        const int row = 1 + j * labelStride_;
        const QString label = (j <= last && row <= rows) ? axisText(labels_[row - 1]) : QString();
        int& repeats = seen[label];
        axis->append(label + QString(repeats + (j > last ? 1 : 0), kInvisible), j * double(labelStride_));
        ++repeats;
    }
    quiet.unblock();
    Q_EMIT axis->categoriesChanged();
}

int TrendChart::rowCount() const { return static_cast<int>(labels_.size()); }

QStringList TrendChart::rowLabels() const { return labels_; }

int TrendChart::labelStep() const { return step_; }

QList<int> TrendChart::tickedRows() const {
    QList<int> out;
    const int rows = rowCount();
    const double lo = view_->recordAxis() ? view_->recordAxis()->min() : 0;
    const double hi = view_->recordAxis() ? view_->recordAxis()->max() : -1;
    const int k = step_ > 0 ? step_ : 1;
    for (int row = 1; row <= rows; row += k)
        if (xOfRow(row) >= lo && xOfRow(row) <= hi) out.append(row);
    return out;
}

// The labels on the axis that stand on a row in view.
static QList<std::pair<int, QString>> labelsInView(QChart* c, int rows) {
    QList<std::pair<int, QString>> out;
    const auto axes = c->axes(Qt::Horizontal);
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.first());
    if (!axis) return out;
    for (const QString& label : axis->categoriesLabels()) {
        const double x = axis->endValue(label);
        const int row = static_cast<int>(std::lround(x)) + 1;
        if (x >= axis->min() && x <= axis->max() && row >= 1 && row <= rows) out.append({row, plainText(label)});
    }
    return out;
}

QList<int> TrendChart::labelledRows() const {
    QList<int> out;
    for (const auto& [row, text] : labelsInView(chart(), rowCount())) out.append(row);
    return out;
}

QStringList TrendChart::axisLabels() const {
    QStringList out;
    for (const auto& [row, text] : labelsInView(chart(), rowCount())) out.append(text);
    return out;
}

QStringList TrendChart::seriesNames() const {
    QStringList names;
    for (QAbstractSeries* s : chart()->series()) names.append(s->name());
    return names;
}

QList<QColor> TrendChart::seriesColors() const {
    QList<QColor> colors;
    for (QAbstractSeries* s : chart()->series()) {
        if (auto* line = qobject_cast<QLineSeries*>(s)) {
            colors.append(line->pen().color());
        }
    }
    return colors;
}

QList<double> TrendChart::seriesValues(int series) const {
    QList<double> values;
    if (barsItem_) return barsItem_->values().value(series);
    const auto all = chart()->series();
    if (series < 0 || series >= all.size()) return values;
    if (auto* line = qobject_cast<QLineSeries*>(all[series])) {
        for (const QPointF& p : line->points()) values.append(p.y());
    }
    return values;
}

bool TrendChart::isBarChart() const {
    return barsItem_ != nullptr;
}

qreal TrendChart::penWidth() const {
    const auto series = chart()->series();
    if (series.isEmpty()) return 0;
    if (barsItem_) return barsItem_->penWidth();
    if (auto* line = qobject_cast<QLineSeries*>(series.first())) return line->pen().widthF();
    return 0;
}

Qt::Alignment TrendChart::legendAlignment() const { return chart()->legend()->alignment(); }

double TrendChart::visibleFirstRow() const {
    QValueAxis* axis = view_->recordAxis();
    return axis ? axis->min() + 1.0 : 0.0;
}

double TrendChart::visibleLastRow() const {
    QValueAxis* axis = view_->recordAxis();
    return axis ? axis->max() + 1.0 : 0.0;
}

void TrendChart::setVisibleRows(double first, double last) { view_->setVisibleRange(first - 1.0, last - 1.0); }

void TrendChart::resetView() { view_->resetRange(); }

double TrendChart::valueAt(int series, int row) const {
    if (series < 0 || series >= slots_.size() || row < 1 || row > rowCount()) return 0.0;
    const int slot = slots_[series];
    if (slot < 0 || slot >= orvek::kSlotCount) return 0.0;
    return store_.record(type_, row).values[static_cast<std::size_t>(slot)];
}

QString TrendChart::pointText(int series, int row) const {
    if (series < 0 || series >= slots_.size() || row < 1 || row > rowCount()) return {};
    const orvek::TelemetryRecord& record = store_.record(type_, row);
    const int slot = slots_[series];
    const double value =
        (slot >= 0 && slot < orvek::kSlotCount) ? record.values[static_cast<std::size_t>(slot)] : 0.0;
    const QStringList names = seriesNames();
    const QString name = series < names.size() ? names[series] : QString();
    const QString time = record.timestamp.empty() ? QStringLiteral("no receive time")
                                                   : QString::fromLatin1(record.timestamp);
    return QStringLiteral("record %1\n%2\n%3 = %4")
        .arg(row)
        .arg(time, name, QString::fromLatin1(orvek::valueText(value, orvek::localeDecimalSeparator())));
}

QString TrendChart::hoverTextAt(const QPoint& viewPos) const {
    const int rows = rowCount();
    if (rows == 0 || slots_.isEmpty()) return {};
    QChart* c = chart();
    const QPointF scenePos = view_->mapToScene(viewPos);
    const QPointF chartPos = c->mapFromScene(scenePos);
    if (!c->plotArea().contains(chartPos)) return {};
    const QPointF value = c->mapToValue(chartPos);
    const int row = static_cast<int>(std::lround(value.x())) + 1;
    if (row < 1 || row > rows) return {};

    if (isBarChart()) {
        // Bars of a row stand side by side, kBarWidth rows wide together.
        const double offset = value.x() - xOfRow(row) + kBarWidth / 2;
        if (offset < 0 || offset >= kBarWidth) return {};
        const int series = std::min(static_cast<int>(offset / kBarWidth * slots_.size()),
                                    static_cast<int>(slots_.size()) - 1);
        const double v = valueAt(series, row);
        const double bottom = std::min(0.0, v);
        const double top = std::max(0.0, v);
        const double tolerance = (c->mapToValue(QPointF(0, 0)).y() - c->mapToValue(QPointF(0, 4)).y());
        if (value.y() < bottom - tolerance || value.y() > top + tolerance) return {};
        return pointText(series, row);
    }

    // Lines: the series whose point of that row lies nearest, within 8 pixels.
    int best = -1;
    double bestDistance = 8.0;
    for (int s = 0; s < slots_.size(); ++s) {
        const QPointF p = c->mapToPosition(QPointF(xOfRow(row), valueAt(s, row)));
        const double d = std::hypot(p.x() - chartPos.x(), p.y() - chartPos.y());
        if (d <= bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best < 0 ? QString() : pointText(best, row);
}

QChartView* TrendChart::chartView() const { return view_; }

QChart* TrendChart::chart() const { return view_->chart(); }

}  // namespace orvek::ui
