// The screenshot command of the "S" button: the window's client area as a
// bitmap named after the input file, handed to the outside converter nconvert
// for a PNG beside it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvek::ui {

class WindowServices;

struct ScreenshotRequest {
    QWidget* clientArea = nullptr;        // the window's 808x751 central widget (no menu bar)
    QWidget* chartCheckBox = nullptr;     // "B" (Check1)
    QWidget* screenshotButton = nullptr;  // "S" (Command1)
    QString folderText;                   // screenshot folder text, used as it stands
    QString inputPath;                    // current input path, "" when no file was read
    QString converter = QStringLiteral("nconvert");  // looked up on PATH
};

// The bitmap path: folderText followed by the input file's name with its
// extension replaced by "bmp" (".bmp" appended to a name without "."). The
// folder text is used as it stands, no separator added. Empty without input.
QString screenshotBitmapPath(const QString& folderText, const QString& inputPath);

// The converter's fixed arguments, the bitmap path last and whole.
QStringList converterArguments(const QString& bitmapPath);

// The whole command, its status texts reported by statusChanged in turn:
// "<bmp> saved", then "<png> converted and saved"; "no input file" without an
// input file; "<bmp> not saved: <reason>" when the bitmap cannot be written.
// When the converter cannot be started it shows "nconvert.exe not found"
// (title "Error", an information box) and the status stays "<bmp> saved".
// The converter is started and the message shown through services.
class ScreenshotCommand : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotCommand(WindowServices& services, QObject* parent = nullptr);

    void take(const ScreenshotRequest& request);

signals:
    void statusChanged(const QString& text);

private:
    WindowServices& services_;
};

// Screenshot folder text when conf.ini sets none: the program's folder
// followed by "/" when that folder can be written and is not a system folder
// (see isSystemFolder; root can write /usr/bin), else the user's pictures
// folder (or home folder when there is no pictures folder) followed by "/".
// The window calls this at start-up and lets conf.ini's IMAGE_PATH replace it.
QString defaultScreenshotFolder();
QString defaultScreenshotFolder(const QString& programFolder);

}  // namespace orvek::ui
