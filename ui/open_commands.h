// The open commands of the "File" menu, and the opening of files named on
// the command line or dropped on the window: catalogue, empty value
// boxes, counts 0, the file list List3, then each file in sorted order with
// its path in the status box, the reader's last step, the summary lines and
// one message about anything that could not be read or stored.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "input/open_command.h"
#include "ui/frame_log_view.h"
#include "ui/reading_progress.h"

namespace orvek::ui {

class ReadingProgress;
class WindowServices;

inline constexpr const char* kApplicationTitle = "ORVEK Telemetry Decoder";

class OpenCommands : public QObject {
    Q_OBJECT
public:
    // The dialog and the message come from services.
    OpenCommands(OpenState& state, WindowServices& services, QObject* parent = nullptr);

    // "Open Text File (gr-satellies)" and "Open KISS File".
    void openTextFiles();
    void openKissFiles();
    // "Open SatNOGS / Other File…": each chosen file found by its content.
    void openOtherFiles();
    // Files or folders named on the command line or dropped on the window, as
    // one command, each found by its content.
    void openPaths(const QStringList& paths);
    // The same for paths as the system's bytes: a name that is not valid
    // UTF-8 (from the command line) is opened as it is.
    void openLocalPaths(const std::vector<std::string>& paths);

    // The dialog's filters for a kind of input.
    static QString dialogFilter(InputKind kind);

    // True while a command reads its files.
    bool busy() const { return busy_; }
    // The progress of the command reading now (null when none): its dialog
    // shows after the delay, kProgressShowAfterMs unless set.
    ReadingProgress* readingProgress() const { return progress_; }
    void setProgressDelay(int ms) { progressDelayMs_ = ms; }
    // The frame log lines of a file kept for Text5: its scroll-back.
    void setFrameLogScrollBack(int lines) { frameLogScrollBack_ = lines; }

    // The files of the last command, in reading order, in the system's encoding.
    const std::vector<std::string>& lastPaths() const { return lastPaths_; }

signals:
    // In this order: a command starts (before its dialog), its files are
    // known, then for each file its status line, its frame log lines, the
    // statistics of a text dump and the end of the file; last the summary
    // lines and the end of the command (after its message, if any).
    void commandStarted();
    void inputFilesChanged(const QStringList& paths);
    void statusChanged(const QString& text, const QString& toolTip);
    // A file's lines as the reader wrote them (Latin-1), oldest first, after
    // droppedBefore lines of the same file that were let go (no more are kept
    // than Text5 shows); a receiver may take the strings.
    void frameLogLinesArrived(std::vector<orvek::FrameLogLine>& lines, quint64 droppedBefore);
    // lineCount lines joined by '\n' (the note of a cancelled command).
    void frameLogArrived(const QString& lines, qsizetype lineCount, quint64 droppedBefore);
    void fileStatisticsChanged(const QString& text);
    void fileRead();
    void summaryLinesArrived(const QStringList& lines);
    void commandFinished();

private:
    void run(std::optional<InputKind> menuKind, const std::vector<std::string>& given);
    // The files of a command, sorted and kept.
    void setLastPaths(std::vector<std::string> paths);

    OpenState& state_;
    WindowServices& services_;
    std::vector<std::string> lastPaths_;
    bool busy_ = false;
    ReadingProgress* progress_ = nullptr;
    int progressDelayMs_ = kProgressShowAfterMs;
    int frameLogScrollBack_ = kFrameLogScrollBack;
};

}  // namespace orvek::ui
