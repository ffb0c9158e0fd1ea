// The view of the trend chart: the wheel zooms the record axis around the
// mouse, dragging pans it, a double click shows all rows again; hovering a
// point shows its text.
#pragma once

#include <QChartView>
#include <QPoint>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QValueAxis;
QT_END_NAMESPACE

namespace orvek::ui {

class TrendChartView : public QChartView {
    Q_OBJECT
public:
    // hoverText: the text of the point at a view position, empty for none;
    // drawOverlay: paints over the chart (the ticks between the labels).
    TrendChartView(std::function<QString(const QPoint&)> hoverText,
                   std::function<void(QPainter*)> drawOverlay);

    QValueAxis* recordAxis() const;

    // The whole record axis of the chart on show.
    void setFullRange(double min, double max);
    // Shows lo..hi of the record axis, at least two rows wide, within the whole axis.
    void setVisibleRange(double lo, double hi);
    void resetRange() { setVisibleRange(fullMin_, fullMax_); }

Q_SIGNALS:
    void visibleRangeChanged();
    // A left click that did not drag the view.
    void clicked(const QPoint& viewPos);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::function<QString(const QPoint&)> hoverText_;
    std::function<void(QPainter*)> drawOverlay_;
    double fullMin_ = -0.5;
    double fullMax_ = 0.5;
    bool dragging_ = false;
    double dragStartX_ = 0;
    double dragStartMin_ = 0;
    double dragStartMax_ = 0;
    QPoint pressPos_;
    bool moved_ = false;  // the press became a drag
};

}  // namespace orvek::ui
