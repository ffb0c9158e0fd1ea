// The open commands of the "File" menu, and the opening of files named on
// the command line or dropped on the window: catalogue, empty value
// boxes, counts 0, the file list List3, then each file in sorted order with
// its path in the status box, the reader's last step, the summary lines and
// one message about anything that could not be read or stored.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/open_command.h"
#include "ui/reading_progress.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace orvek::ui {

class ParameterTabs;
class ReadingProgress;
class RecordBrowser;

struct FileChoice {
    QStringList paths;
    bool cancelled = false;
};

// The parts of the window an open command works on.
struct OpenTargets {
    TelemetryStore* store = nullptr;
    ParameterTabs* tabs = nullptr;
    RecordBrowser* browser = nullptr;
    QLineEdit* status = nullptr;        // Text4
    QListWidget* fileList = nullptr;    // List3
    QLabel* fileStatistics = nullptr;   // Label1
    QWidget* dialogParent = nullptr;
};

inline constexpr const char* kApplicationTitle = "ORVEK Telemetry Decoder";

class OpenCommands : public QObject {
    Q_OBJECT
public:
    explicit OpenCommands(const OpenTargets& targets, QObject* parent = nullptr);

    // "Open Text File (gr-satellies)" and "Open KISS File".
    void openTextFiles();
    void openKissFiles();
    // "Open SatNOGS / Other File…": each chosen file found by its content.
    void openOtherFiles();
    // Files or folders named on the command line or dropped on the window, as
    // one command, each found by its content.
    void openPaths(const QStringList& paths);

    // The dialog's filters for a kind of input.
    static QString dialogFilter(InputKind kind);

    // True while a command reads its files.
    bool busy() const { return busy_; }
    // The progress of the command reading now (null when none): its dialog
    // shows after the delay, kProgressShowAfterMs unless set.
    ReadingProgress* readingProgress() const { return progress_; }
    void setProgressDelay(int ms) { progressDelayMs_ = ms; }

    // The file dialog; by default a multi-select QFileDialog.
    std::function<FileChoice(InputKind kind)> chooseFiles;
    // The message after a command that lost data; by default a warning box.
    std::function<void(const QString& title, const QString& text)> showMessage;

    // The files of the last command, in reading order, in the system's encoding.
    const std::vector<std::string>& lastPaths() const { return lastPaths_; }

signals:
    void commandFinished();

private:
    void run(std::optional<InputKind> menuKind, const QStringList& given);
    // The files of a command, sorted, kept and shown in the file list List3.
    void setLastPaths(const QStringList& paths);
    void showStatus(const std::string& path, int index, int total);  // Text4 while a file is read
    void appendFrameLog(RecentFrameLog& log);                         // Text5, the lines of one file

    OpenTargets t_;
    std::vector<std::string> lastPaths_;
    bool busy_ = false;
    ReadingProgress* progress_ = nullptr;
    int progressDelayMs_ = kProgressShowAfterMs;
};

}  // namespace orvek::ui
