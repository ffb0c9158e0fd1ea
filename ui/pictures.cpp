/*
 * Loads the program's SVG pictures from the built-in Qt resources and draws an SVG onto a
 * transparent pixmap that respects the device pixel ratio, from which the window icon is made. The
 * resources are registered on the first read, before any file is opened.
 */
#include "ui/pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The resources of a static library are registered by hand, at global scope.
static void registerPicturesOnce() { Q_INIT_RESOURCE(pictures); }

namespace {

void registerPictures() {
    // The function-local static runs registerPicturesOnce on the first call only; C++11 makes that
    // first initialisation thread-safe.
    static const bool registered = (registerPicturesOnce(), true);
    (void)registered;
}

QByteArray resource(const char* path) {
    registerPictures();
    QFile file(QString::fromLatin1(path));
    // A missing or unreadable resource gives an empty array, not an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed();
}

}  // namespace

namespace orvek::ui {

QByteArray satelliteSvg() { return resource(":/pictures/satellite.svg"); }

QByteArray windowIconSvg() { return resource(":/pictures/orvek_icon.svg"); }

QPixmap renderSvg(const QByteArray& svg, QSize size, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels: 64x64 at ratio 2 gives 128x128, while the renderer
    // still paints into the logical 64x64 rectangle.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon programIcon() { return QIcon(renderSvg(windowIconSvg(), QSize(64, 64), 1.0)); }

}  // namespace orvek::ui
