// The trend chart in the chart frame: one parameter over all records of its
// type (line or bar chart), or the three components of an AOCS vector.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/store.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QPainter;
QT_END_NAMESPACE

namespace orvek::ui {

class TrendChartView;
class TrendBars;

class TrendChart : public QWidget {
    Q_OBJECT
public:
    // Row thresholds above which only every k-th row is labelled.
    static constexpr int kSingleThreshold = 100;
    static constexpr int kTripleThreshold = 40;
    static constexpr int kSingleDivisor = 50;
    static constexpr int kTripleDivisor = 40;

    explicit TrendChart(const orvek::TelemetryStore& store, QWidget* parent = nullptr);
    ~TrendChart() override;

    // Chart of `slot` over the records 1..count of its type. legendText is the
    // slot's option caption; bars: bar chart with pen width 1, else a line chart.
    void drawSingleChart(int slot, const QString& legendText, bool bars);

    // The AOCS slots a, b and c as three series; the chart type stays that of
    // the last single chart.
    void drawTripleChart(int a, int b, int c, const QString& legendA, const QString& legendB,
                         const QString& legendC);

    // What the chart shows now.
    int rowCount() const;              // rows (records) on the chart
    QStringList rowLabels() const;     // label of each row, characters 12 to 19 of its timestamp
    int labelStep() const;             // k when every k-th row is labelled, 0 when placed automatically
    // Rows (1-based) in view that carry a tick, and those that carry a label:
    // every k-th row (every row when automatic) is ticked; every k-th is
    // labelled as far as the labels fit side by side, else every 2nd, 5th,
    // 10th ... of them. Zooming in brings the labels of all ticked rows.
    QList<int> tickedRows() const;
    QList<int> labelledRows() const;
    QStringList axisLabels() const;    // the texts of the labels in view, in order
    QStringList seriesNames() const;   // legend texts
    QList<QColor> seriesColors() const;
    QList<double> seriesValues(int series) const;
    bool isBarChart() const;
    qreal penWidth() const;            // pen of the first series
    Qt::Alignment legendAlignment() const;

    // The visible part of the record axis, in rows (1-based, fractional).
    double visibleFirstRow() const;
    double visibleLastRow() const;
    void setVisibleRows(double first, double last);  // clamped to the rows of the chart
    void resetView();

    // Hover text of one point: record number, receive time and value text.
    QString pointText(int series, int row) const;
    // Hover text at a position of the chart view, empty when no point is there.
    QString hoverTextAt(const QPoint& viewPos) const;

    QChartView* chartView() const;
    QChart* chart() const;

    // Nearest whole number of num / den, halves to the even one (den > 0).
    static int roundHalfEven(int num, int den);

private:
    struct Column {
        int slot;
        QString name;
        QColor color;
    };
    void draw(int type, const QList<Column>& columns, int threshold, int divisor, qreal penWidth);
    void relabel();  // puts the labels that fit on the record axis in view
    void drawTicks(QPainter* painter) const;  // a tick on every k-th row in view
    friend class TrendChartView;

    double valueAt(int series, int row) const;

    const orvek::TelemetryStore& store_;
    TrendChartView* view_;
    TrendBars* barsItem_ = nullptr;  // the bars of a bar chart, owned by the chart
    bool bars_ = false;          // chart type, set by the single chart only
    QColor firstColor_;          // colour of series 1, kept until set again
    int type_ = 0;
    QList<int> slots_;
    QStringList labels_;
    int step_ = 0;
    int labelStride_ = 1;        // rows between two labels on the axis now
    qreal labelWidth_ = 0;       // widest row label in the axis font
};

}  // namespace orvek::ui
