// orvek-render-icon SVG PNG SIZE: draws the SVG picture into a SIZE x SIZE
// PNG with a transparent background (the package's fixed-size icon).
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvek-render-icon SVG PNG SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "orvek-render-icon: SIZE must be 1 to 4096, not \"%s\"\n", argv[3]);
        return 2;
    }
    QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
    if (!renderer.isValid()) {
        std::fprintf(stderr, "orvek-render-icon: %s is not a readable SVG picture\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Written whole or not at all: a failed run leaves no half file behind.
    QSaveFile out{QString::fromLocal8Bit(argv[2])};
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "orvek-render-icon: %s could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
