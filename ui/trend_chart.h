// The trend chart in the chart frame: one parameter over all records of its
// type (line or bar chart), or the three components of an AOCS vector. What
// it shows is worked out as a ChartPlan; this widget draws the plan with Qt
// Charts and keeps the record axis labelled as the view zooms and pans.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>

#include "archive/range_chart.h"
#include "core/store.h"
#include "ui/chart_plan.h"

QT_BEGIN_NAMESPACE
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QPainter;
QT_END_NAMESPACE

namespace orvek::ui {

class TrendBars;
class TrendChartView;

class TrendChart : public QWidget {
    Q_OBJECT
public:
    // separator: the decimal separator of the hover texts and axis labels.
    explicit TrendChart(const orvek::TelemetryStore& store, std::string separator = ".", QWidget* parent = nullptr);
    ~TrendChart() override;

    // Chart of `slot` over the records 1..count of its type. legendText is the
    // slot's option caption; bars: bar chart with pen width 1, else a line chart.
    void drawSingleChart(int slot, const QString& legendText, bool bars);

    // The AOCS slots a, b and c as three series; the chart type stays that of
    // the last single chart.
    void drawTripleChart(int a, int b, int c, const QString& legendA, const QString& legendB,
                         const QString& legendC);

    // A limit drawn across a single chart as a dashed line: its name
    // ("red_high"), value and colour. The value axis always reaches the
    // limits given.
    struct LimitLine {
        QString name;
        double value = 0;
        QColor colour;
    };
    // The limit lines of the next single charts (a triple chart has none).
    void setLimitLines(QList<LimitLine> lines) { limitLines_ = std::move(lines); }
    // The lines on show now.
    const QList<LimitLine>& limitLinesShown() const { return linesShown_; }
    // The whole-range chart of an archive range: the parameter's least and
    // greatest value in each column as a vertical stroke, the strokes joined
    // in time order, on a date and time axis. A line, whatever "B" says.
    void drawRangeChart(const archive::RangeChart& range, const QString& legendText);
    // The whole-range chart on show, null for a chart of the records in the tabs.
    const archive::RangeChart* rangeChart() const { return range_ ? &*range_ : nullptr; }
    // The columns of pixels of the plot, as many as a whole-range chart takes.
    int plotColumns() const;
    // Points of the line of series 0 (2 a column of the whole-range chart).
    int pointCount() const;

    // The plan of the chart on show.
    const ChartPlan& plan() const { return plan_; }

    // What the chart shows now.
    // The ticks of the record axis in view, on round times, and where the
    // labels the axis draws stand (x on the record axis) and their texts, in order.
    const TimeAxisPlan& timeAxis() const { return timeAxis_; }
    QList<double> labelPositions() const;
    QStringList axisLabels() const;
    // The value axis: its range and the labels of its ticks, lowest first.
    const ValueAxisPlan& valueAxis() const { return valueAxis_; }
    QStringList valueAxisLabels() const;
    QStringList seriesNames() const;   // legend texts
    QList<QColor> seriesColors() const;
    bool isBarChart() const;
    qreal penWidth() const;            // pen of the first series

    // The visible part of the record axis, in rows (1-based, fractional).
    double visibleFirstRow() const;
    double visibleLastRow() const;
    void setVisibleRows(double first, double last);  // clamped to the rows of the chart

    // Hover text of one point: record number, receive time and value text.
    QString pointText(int series, int row) const;
    // Hover text at a position of the chart view, empty when no point is there.
    QString hoverTextAt(const QPoint& viewPos) const;

    // The point (series index, row) drawn at a view position, if any.
    struct Point {
        int series;
        int row;
    };
    std::optional<Point> pointAt(const QPoint& viewPos) const;
    // Where a point is drawn, in the view's coordinates (the middle of a bar).
    QPoint viewPosOf(int series, int row) const;

    // The record marked on the chart: the one in view in the value boxes.
    int markedRecord() const { return marked_; }
    void setMarkedRecord(int n);
    // The colour of the marker's dashed line.
    static QColor markerColour() { return QColor(220, 0, 0); }

    QChartView* chartView() const;
    QChart* chart() const;

signals:
    // A click on a point of the chart: its row, the record number.
    void recordClicked(int record);

private:
    struct Column {
        int slot;
        QString name;
        QColor color;
    };
    // The chart's series, one per column: lines, or for a bar chart lines
    // that stand only in the legend and the values the bars item draws.
    struct Series {
        QList<QAbstractSeries*> shown;
        QList<QList<double>> barValues;
        QList<QColor> barColours;
    };
    Series makeSeries(const QList<Column>& columns, qreal penWidth) const;
    void draw(std::optional<orvek::FrameType> type, const QList<Column>& columns, qreal penWidth);
    void showSeries(Series series, qreal penWidth);  // the chart of plan_ with these series
    void relabel();  // puts the labels that fit on the record axis in view
    // Ticks on round times, spaced for the widest label they show
    // (labelWidth_ grows to it).
    TimeAxisPlan spaceLabels(const QCategoryAxis* axis, double plotWidth);
    void putLabels(QCategoryAxis* axis) const;
    void drawTicks(QPainter* painter) const;  // a tick on each round time in view
    void drawMarker(QPainter* painter) const;  // a line at the marked record
    void drawLimitLines(QPainter* painter) const;
    double valueAt(int series, int row) const;

    const orvek::TelemetryStore& store_;
    std::string separator_;
    TrendChartView* view_;
    TrendBars* barsItem_ = nullptr;  // the bars of a bar chart, owned by the chart
    bool bars_ = false;          // chart type, set by the single chart only
    QColor firstColor_;          // colour of series 1, kept until set again
    ChartPlan plan_;
    std::optional<archive::RangeChart> range_;  // the whole-range chart on show
    ValueAxisPlan valueAxis_;
    TimeAxisPlan timeAxis_;      // the ticks of the record axis now
    qreal labelWidth_ = 0;       // widest row label in the axis font
    int marked_ = 0;             // the marked record, 0 for none
    QList<LimitLine> limitLines_;   // for the next single chart
    QList<LimitLine> linesShown_;
};

}  // namespace orvek::ui
