#include "ui/screenshot.h"

#include <QApplication>
#include <QPointer>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// Hides a control for the picture and puts it back as it was.
class HiddenForPicture {
public:
    explicit HiddenForPicture(QWidget* w) : widget_(w), wasShown_(w && !w->isHidden()) {
        if (widget_) widget_->hide();
    }
    ~HiddenForPicture() { restore(); }
    void restore() {
        if (widget_ && wasShown_) widget_->show();
        widget_ = nullptr;
    }
    HiddenForPicture(const HiddenForPicture&) = delete;
    HiddenForPicture& operator=(const HiddenForPicture&) = delete;

private:
    QWidget* widget_;
    bool wasShown_;
};

// Takes the keyboard focus from a control of the client area while the
// picture is taken (no focus frame, no highlighted text), and gives it back.
class NoFocusForPicture {
public:
    explicit NoFocusForPicture(QWidget* area) {
        QWidget* f = QApplication::focusWidget();
        if (area && f && area->isAncestorOf(f)) {
            focused_ = f;
            f->clearFocus();
        }
    }
    ~NoFocusForPicture() {
        if (focused_) focused_->setFocus(Qt::OtherFocusReason);
    }
    NoFocusForPicture(const NoFocusForPicture&) = delete;
    NoFocusForPicture& operator=(const NoFocusForPicture&) = delete;

private:
    QPointer<QWidget> focused_;
};

// Writes the picture through a temporary file in the same folder that
// replaces the bitmap only when complete: a failed save leaves an older
// bitmap of that name as it was. Returns the reason of a failure, or "".
QString saveBitmap(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!image.save(&file, "BMP")) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                   : QStringLiteral("the bitmap could not be written");
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace

QString screenshotBitmapPath(const QString& folderText, const QString& inputPath) {
    if (inputPath.isEmpty()) return {};
    QString name = inputPath.mid(inputPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    name = dot < 0 ? name + QStringLiteral(".bmp") : name.left(dot + 1) + QStringLiteral("bmp");
    return folderText + name;
}

QStringList converterArguments(const QString& bitmapPath) {
    return {QStringLiteral("-out"),    QStringLiteral("png"),    QStringLiteral("-transpcolor"),
            QStringLiteral("240"),     QStringLiteral("240"),    QStringLiteral("240"),
            QStringLiteral("-colors"), QStringLiteral("256"),    QStringLiteral("-quiet"),
            QStringLiteral("-D"),      bitmapPath};
}

ScreenshotCommand::ScreenshotCommand(WindowServices& services, QObject* parent) : QObject(parent), services_(services) {}

void ScreenshotCommand::take(const ScreenshotRequest& request) {
    if (request.inputPath.isEmpty()) {
        emit statusChanged(QStringLiteral("no input file"));
        return;
    }
    if (!request.clientArea) return;
    QString bitmapPath = screenshotBitmapPath(request.folderText, request.inputPath);
    // An empty or relative folder setting puts the picture in the current
    // folder; the converter is given the whole path, so that its argument
    // never starts with "-".
    if (!QDir::isAbsolutePath(bitmapPath)) bitmapPath = QDir::currentPath() + u'/' + bitmapPath;

    QString failure;
    {
        HiddenForPicture hideB(request.chartCheckBox);
        HiddenForPicture hideS(request.screenshotButton);
        const NoFocusForPicture noFocus(request.clientArea);
        // Let the window repaint without the two controls; user input waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

        QWidget* area = request.clientArea;
        QImage image(area->size(), QImage::Format_RGB32);
        image.fill(area->palette().color(area->backgroundRole()));
        area->render(&image);
        failure = saveBitmap(image, bitmapPath);
        if (failure.isEmpty()) emit statusChanged(bitmapPath + QStringLiteral(" saved"));
    }  // "B" and "S" are shown again here, also after a failure
    if (!failure.isEmpty()) {
        emit statusChanged(bitmapPath + QStringLiteral(" not saved: ") + failure);
        return;
    }

    if (!services_.startDetached(request.converter, converterArguments(bitmapPath))) {
        services_.showMessage(MessageKind::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
        return;
    }
    const QString pngPath = bitmapPath.left(bitmapPath.size() - 3) + QStringLiteral("png");
    emit statusChanged(pngPath + QStringLiteral(" converted and saved"));
}

QString defaultScreenshotFolder() { return defaultScreenshotFolder(QCoreApplication::applicationDirPath()); }

QString defaultScreenshotFolder(const QString& programFolder) {
    const QFileInfo program(programFolder);
    if (!programFolder.isEmpty() && !isSystemFolder(programFolder) && program.isDir() && program.isWritable())
        return withSlash(programFolder);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return withSlash(pictures);
    return withSlash(QDir::homePath());
}

}  // namespace orvek::ui
