/*
 * Paints all bars of a bar chart as one graphics item that is a child of the chart. It keeps
 * per-series values and colours, and uses the plot area as its bounding rectangle. geometryChanged
 * must run whenever the plot area or the record axis range changes. paint maps each visible row's
 * values to pixels through the chart's own value-to-position mapping, giving series s its own
 * slice of kBarWidth.
 */
#include "ui/trend_bars.h"

#include <QChart>
#include <QPainter>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/chart_plan.h"

namespace orvek::ui {

TrendBars::TrendBars(QChart* chart, QList<QList<double>> values, QList<QColor> colours, qreal penWidth)
    : QGraphicsItem(chart), chart_(chart), values_(std::move(values)), colours_(std::move(colours)),
      penWidth_(penWidth), rect_(chart->plotArea()) {
    setZValue(4);  // with the series, above the grid, below the legend
    setAcceptedMouseButtons(Qt::NoButton);
}

void TrendBars::geometryChanged() {
    prepareGeometryChange();
    rect_ = chart_->plotArea();
    update();
}

void TrendBars::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF plot = chart_->plotArea();
    const auto axes = chart_->axes(Qt::Horizontal);
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    // qobject_cast also accepts a subclass of QValueAxis as the horizontal axis.
    if (!axis || values_.isEmpty() || plot.isEmpty()) return;
    // The value-to-pixel mapping is linear: two points give it.
    const QPointF p0 = chart_->mapToPosition(QPointF(0, 0));
    const QPointF p1 = chart_->mapToPosition(QPointF(1, 1));
    // Pixels per value unit on each axis; sy is negative when values grow upwards.
    const double sx = p1.x() - p0.x();
    const double sy = p1.y() - p0.y();
    const int count = static_cast<int>(values_.size());
    // Example: three series give each bar 0.8 / 3, about 0.267 rows of width.
    const double share = kBarWidth / count;
    const int rows = static_cast<int>(values_.first().size());
    // Only rows whose bars can reach the visible range are built. Example: axis 10.3 to 20.6 gives
    // rows 11 to 22, capped at the row count.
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
            // The rectangle spans from the value to the zero line, so negative values hang below
            // zero.
            rects.append(QRectF(QPointF(x, std::min(y, p0.y())), QPointF(x + share * sx, std::max(y, p0.y()))));
        }
        QPen pen(colours_[s].darker(130), penWidth_);
        // A cosmetic pen keeps its width in device pixels, whatever the view's zoom.
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(colours_[s]);
        painter->drawRects(rects);
    }
    painter->restore();
}

}  // namespace orvek::ui
