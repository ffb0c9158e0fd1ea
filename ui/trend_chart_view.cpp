/*
 * Turns the wheel, a left drag and a left double click into new ranges of the chart's first
 * horizontal axis, all through setVisibleRange, which keeps the range inside fullMin_..fullMax_,
 * at least two wide when the whole axis allows, and emits visibleRangeChanged. A left press
 * becomes a drag only once the mouse has moved more than 3 pixels; a release before that emits
 * clicked with the press position. Hover texts come from hoverText on mouse moves and tool tip
 * events, and drawOverlay paints over the chart's foreground.
 */
#include "ui/trend_chart_view.h"

#include <QChart>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvek::ui {

TrendChartView::TrendChartView(std::function<QString(const QPoint&)> hoverText,
                               std::function<void(QPainter*)> drawOverlay)
    : hoverText_(std::move(hoverText)), drawOverlay_(std::move(drawOverlay)) {
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // The ticks and the record marker are painted over the chart: a zoom or
    // pan that repaints only the parts of the chart that changed would leave
    // pieces of them behind.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

// Null while no chart is set, when it has no horizontal axis, or when the first one is not a
// QValueAxis; zooming and panning then do nothing.
QValueAxis* TrendChartView::recordAxis() const {
    if (!chart()) return nullptr;
    const auto axes = chart()->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}

void TrendChartView::setFullRange(double min, double max) {
    fullMin_ = min;
    fullMax_ = max;
}

void TrendChartView::setVisibleRange(double lo, double hi) {
    QValueAxis* axis = recordAxis();
    if (!axis) return;
    const double full = fullMax_ - fullMin_;
    // The width lies between two rows (or the whole axis when that is narrower) and the whole
    // axis: with 0.5..10.5, asking for 1 gives 2 and asking for 30 gives 10.
    double width = std::clamp(hi - lo, std::min(2.0, full), full);
    // The range is shifted rather than trimmed, so its width survives: with the axis 0.5..10.5 and
    // width 2, lo 9.8 becomes 8.5, showing 8.5..10.5.
    lo = std::clamp(lo, fullMin_, fullMax_ - width);
    axis->setRange(lo, lo + width);
    Q_EMIT visibleRangeChanged();
}

void TrendChartView::wheelEvent(QWheelEvent* event) {
    QValueAxis* axis = recordAxis();
    const QRectF plot = chart() ? chart()->plotArea() : QRectF();
    if (!axis || plot.width() <= 0 || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    const double lo = axis->min();
    const double hi = axis->max();
    const double posX = std::clamp(event->position().x(), plot.left(), plot.right());
    // The axis value under the mouse: with lo 0, hi 100, and a plot starting at x 50 that is 200
    // wide, a mouse at x 100 gives 25.
    const double anchor = lo + (posX - plot.left()) / plot.width() * (hi - lo);
    // A notch back (-120) gives 1/0.85, about 1.18, which zooms out. Both sides scale by the same
    // factor, so the anchor stays under the mouse: 0..100 around 25 becomes 3.75..88.75.
    const double factor = std::pow(0.85, event->angleDelta().y() / 120.0);  // one notch: 15 % in
    setVisibleRange(anchor - (anchor - lo) * factor, anchor + (hi - anchor) * factor);
    event->accept();
}

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && recordAxis()) {
        dragging_ = true;
        moved_ = false;
        pressPos_ = event->position().toPoint();
        dragStartX_ = event->position().x();
        // The pan is worked out from the range at the press, not step by step, so clamping at an
        // edge does not make the view drift away from the mouse.
        dragStartMin_ = recordAxis()->min();
        dragStartMax_ = recordAxis()->max();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        // A few pixels of shake are still a click.
        if ((event->position().toPoint() - pressPos_).manhattanLength() > 3) moved_ = true;
        if (!moved_) {
            event->accept();
            return;
        }
        const QRectF plot = chart()->plotArea();
        if (plot.width() > 0) {
            // The shift is in axis units: a drag of a quarter of the plot width to the right, over
            // a range of 20, moves the view 5 rows back, so the chart follows the mouse.
            const double shift =
                (event->position().x() - dragStartX_) / plot.width() * (dragStartMax_ - dragStartMin_);
            setVisibleRange(dragStartMin_ - shift, dragStartMax_ - shift);
        }
        event->accept();
        return;
    }
    const QString text = hoverText_(event->position().toPoint());
    // With no point under the mouse, only a tool tip other than the parent's own is hidden, so the
    // parent's tool tip can stay on show.
    const QString ownToolTip = parentWidget() ? parentWidget()->toolTip() : QString();
    if (!text.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    else if (QToolTip::isVisible() && QToolTip::text() != ownToolTip)
        QToolTip::hideText();
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        unsetCursor();
        event->accept();
        // A press that never moved past the shake limit counts as a click at the press position.
        if (!moved_) emit clicked(pressPos_);
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TrendChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press and release before a double click are handled as usual, so the first click has
        // already emitted clicked before the range is reset.
        resetRange();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void TrendChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    drawOverlay_(painter);
}

bool TrendChartView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = hoverText_(help->pos());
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

}  // namespace orvek::ui
