// The bars of a bar chart, drawn over the plot area as rectangles: a bar
// series of Qt Charts makes one graphics item per bar, far too slow for 1000
// rows of three series. The legend shows an empty line series per column.
#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace orvek::ui {

// Width of the bars of one row, in rows; the bars of a row stand side by side.
inline constexpr double kBarWidth = 0.8;

class TrendBars : public QGraphicsItem {
public:
    TrendBars(QChart* chart, QList<QList<double>> values, QList<QColor> colours, qreal penWidth);

    qreal penWidth() const { return penWidth_; }

    // The scene's index finds the item under the rectangle it had when it was
    // placed, so the rectangle changes only after prepareGeometryChange(); an
    // item deleted under a rectangle other than its indexed one stays in the
    // index and is painted after it is gone.
    void geometryChanged();

    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QChart* chart_;
    QList<QList<double>> values_;
    QList<QColor> colours_;
    qreal penWidth_;
    QRectF rect_;  // the plot area when last announced
};

}  // namespace orvek::ui
