// The program's pictures: the satellite of the about box and the window
// icon, drawn from the SVG files in ui/resources (built in as resources).
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace orvek::ui {

// The SVG sources, as in ui/resources/satellite.svg and orvek_icon.svg.
QByteArray satelliteSvg();
QByteArray windowIconSvg();

// An SVG drawn on a transparent pixmap of `size` (device-independent pixels).
QPixmap renderSvg(const QByteArray& svg, QSize size, qreal devicePixelRatio);

// The icon of the main window and the about box.
QIcon programIcon();

}  // namespace orvek::ui
