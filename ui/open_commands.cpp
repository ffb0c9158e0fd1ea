#include "ui/open_commands.h"

#include <QApplication>
#include <deque>
#include <memory>

#include "core/messages.h"
#include "ui/frame_log_view.h"
#include "ui/widget_support.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

OpenCommands::OpenCommands(OpenState& state, WindowServices& services, QObject* parent)
    : QObject(parent), state_(state), services_(services) {}

void OpenCommands::openTextFiles() { run(InputKind::TextDump, {}); }

void OpenCommands::openKissFiles() { run(InputKind::Kiss, {}); }

void OpenCommands::openOtherFiles() { run(InputKind::Auto, {}); }

namespace {
std::vector<std::string> localPaths(const QStringList& paths) {
    std::vector<std::string> local;
    local.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) local.push_back(localPath(p));
    return local;
}
}  // namespace

void OpenCommands::openPaths(const QStringList& paths) { openLocalPaths(localPaths(paths)); }

void OpenCommands::openLocalPaths(const std::vector<std::string>& paths) {
    if (!paths.empty()) run(std::nullopt, paths);
}

QString OpenCommands::dialogFilter(InputKind kind) {
    if (kind == InputKind::Auto) return QStringLiteral("All Files (*)");
    return kind == InputKind::TextDump ? QStringLiteral("Text Files (*.txt);;All Files (*)")
                                       : QStringLiteral("KISS Files (*.kss);;All Files (*)");
}

void OpenCommands::run(std::optional<InputKind> menuKind, const std::vector<std::string>& given) {
    // Events are processed after each file, user input excepted; a command
    // that still arrives (a drop, say) waits for nothing and is dropped.
    if (busy_) return;
    busy_ = true;

    emit commandStarted();

    if (menuKind) {
        const FileChoice choice = services_.chooseFiles(*menuKind);
        // A cancelled dialog reads the files of the last command again.
        if (!choice.cancelled) setLastPaths(localPaths(choice.paths));
    } else {
        setLastPaths(given);
    }

    // A menu's command reads every file with its reader; files named without
    // one are found by their content.
    std::vector<InputFile> files;
    files.reserve(lastPaths_.size());
    for (const std::string& path : lastPaths_) files.push_back({path, menuKind ? *menuKind : InputKind::Auto});

    // The most recent lines of one file, shown when it is done: no more are
    // kept than Text5 shows.
    RecentFrameLog log(static_cast<std::size_t>(frameLogScrollBack_));
    auto progress = std::make_unique<ReadingProgress>(services_.dialogParent(), progressDelayMs_);
    progress_ = progress.get();
    std::size_t current = 0;
    // Each file's status while it is read; once it is done, the status box
    // keeps naming the last file that was read: a file found to be none of
    // the kinds, or that could not be read, is not named there. The SatNOGS
    // inputs are all begun before the first of them is done, in the same order.
    struct Begun {
        std::size_t index;
        QString status, shown;
    };
    std::deque<Begun> begun;
    QString lastRead, lastReadShown;
    OpenHooks hooks;
    hooks.beforeFile = [&](const std::string& path, int index, int total) {
        const QString shown = fromLocalPath(path);
        QString status = shown;
        if (total > 1) status += QStringLiteral("   (file %1 of %2)").arg(index).arg(total);
        begun.push_back({static_cast<std::size_t>(index - 1), status, shown});
        emit statusChanged(status, shown);
        progress_->startFile(shown, index, total);
    };
    hooks.progress = [&](std::uint64_t done, std::uint64_t total) { return progress_->update(done, total); };
    hooks.afterFile = [&](const FileOutcome& outcome) {
        if (!begun.empty()) {
            current = begun.front().index;
            if (outcome.recognised && outcome.readable) {
                lastRead = begun.front().status;
                lastReadShown = begun.front().shown;
            }
            begun.pop_front();
            emit statusChanged(lastRead, lastReadShown);
        }
        const std::uint64_t dropped = log.droppedLines();
        std::vector<FrameLogLine> lines = log.takeKept();
        if (!lines.empty() || dropped > 0) emit frameLogLinesArrived(lines, dropped);
        // A text dump found by content shows its statistics as well.
        const InputKind kind = files[current].kind;
        if (kind == InputKind::TextDump || (kind == InputKind::Auto && outcome.lineFeeds >= 0))
            emit fileStatisticsChanged(QStringLiteral("%1 | %2").arg(outcome.characters).arg(outcome.lineFeeds));
        emit fileRead();
    };
    OpenResult result;
    {
        const BusyCursor cursor;
        result = runOpenCommand(state_, files, log, hooks);
    }

    progress.reset();  // the dialog closes
    progress_ = nullptr;
    QStringList summary;
    for (const std::string& line : result.summaryLines) summary << QString::fromStdString(line);
    // Frames of another form are decoded all the same: the summary says
    // how many, as orvek-decode does, so their values are not trusted blindly.
    for (const FileOutcome& file : result.files)
        if (const std::string line = file.notUiFramesLine(); !line.empty())
            summary << fromLocalPath(printableText(line));
    if (result.cancelled) {
        // What was read stays; the summary, the frame log and the status box say the rest was not.
        const QString note = fromLocalPath(printableText(result.cancelNote()));
        summary << note;
        emit frameLogArrived(note, 1, 0);
        emit statusChanged(note, QString());
    }
    emit summaryLinesArrived(summary);
    busy_ = false;

    // What was lost is a warning; what was read as expected (duplicates
    // dropped, other files left alone) is told for information only.
    const auto lines = [](const std::vector<std::string>& from) {
        QString text;
        for (const std::string& p : from) text += QLatin1Char('\n') + fromLocalPath(printableText(p));
        return text;
    };
    if (const std::vector<std::string> lost = result.lossLines(); !lost.empty())
        services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle),
                              QStringLiteral("Not everything could be read:\n") + lines(lost));
    if (const std::vector<std::string> told = result.informationLines(); !told.empty())
        services_.showMessage(MessageKind::Information, QString::fromLatin1(kApplicationTitle),
                              QStringLiteral("Read as expected:\n") + lines(told));
    emit commandFinished();
}

void OpenCommands::setLastPaths(std::vector<std::string> local) {
    lastPaths_ = sortedPaths(std::move(local));
    QStringList shown;
    for (const std::string& p : lastPaths_) shown << fromLocalPath(p);
    emit inputFilesChanged(shown);
}

}  // namespace orvek::ui
