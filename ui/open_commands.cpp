#include "ui/open_commands.h"

#include <QApplication>
#include <QEventLoop>

#include "ui/widget_support.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {

// The frame log lines of one file, handed to Text5 when the file is done.
class CollectingFrameLog : public FrameLog {
public:
    void appendLine(std::string_view line) override {
        if (!text.empty()) text += '\n';
        text.append(line);
    }
    std::string text;
};

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

OpenCommands::OpenCommands(TelemetryStore& store, WindowServices& services, QObject* parent)
    : QObject(parent), store_(store), services_(services) {}

QString OpenCommands::dialogFilter(InputKind kind) {
    if (kind == InputKind::Auto) return QStringLiteral("All Files (*)");
    return kind == InputKind::TextDump ? QStringLiteral("Text Files (*.txt);;All Files (*)")
                                       : QStringLiteral("KISS Files (*.kss);;All Files (*)");
}

void OpenCommands::openTextFiles() { run(InputKind::TextDump, {}); }

void OpenCommands::openKissFiles() { run(InputKind::Kiss, {}); }

void OpenCommands::openOtherFiles() { run(InputKind::Auto, {}); }

void OpenCommands::openPaths(const QStringList& paths) {
    if (!paths.isEmpty()) run(std::nullopt, paths);
}

void OpenCommands::setLastPaths(const QStringList& paths) {
    std::vector<std::string> local;
    local.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) local.push_back(localPath(p));
    lastPaths_ = sortedPaths(std::move(local));
    QStringList shown;
    for (const std::string& p : lastPaths_) shown << fromLocalPath(p);
    emit inputFilesChanged(shown);
}

void OpenCommands::run(std::optional<InputKind> menuKind, const QStringList& given) {
    // Events are processed after each file, user input excepted; a command
    // that still arrives (a drop, say) waits for nothing and is dropped.
    if (busy_) return;
    busy_ = true;

    emit commandStarted();

    if (menuKind) {
        const FileChoice choice = services_.chooseFiles(*menuKind);
        // A cancelled dialog reads the files of the last command again.
        if (!choice.cancelled) setLastPaths(choice.paths);
    } else {
        setLastPaths(given);
    }

    // A menu's command reads every file with its reader; files named without
    // one are found by their content.
    std::vector<InputFile> files;
    files.reserve(lastPaths_.size());
    for (const std::string& path : lastPaths_) files.push_back({path, menuKind ? *menuKind : InputKind::Auto});

    CollectingFrameLog log;  // the lines of one file, shown when it is done
    std::size_t current = 0;
    OpenHooks hooks;
    hooks.beforeFile = [&](const std::string& path, int index, int total) {
        current = static_cast<std::size_t>(index - 1);
        const QString shown = fromLocalPath(path);
        QString status = shown;
        if (total > 1) status += QStringLiteral("   (file %1 of %2)").arg(index).arg(total);
        emit statusChanged(status, shown);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    hooks.afterFile = [&](const FileOutcome& outcome) {
        if (!log.text.empty()) emit frameLogArrived(latin1(log.text));
        log.text.clear();
        // A text dump found by content shows its statistics as well.
        const InputKind kind = files[current].kind;
        if (kind == InputKind::TextDump || (kind == InputKind::Auto && outcome.lineFeeds >= 0))
            emit fileStatisticsChanged(QStringLiteral("%1 | %2").arg(outcome.characters).arg(outcome.lineFeeds));
        emit fileRead();
    };
    OpenResult result;
    {
        const BusyCursor cursor;
        result = runOpenCommand(store_, files, log, hooks);
    }

    QStringList summary;
    for (const std::string& line : result.summaryLines) summary << QString::fromStdString(line);
    emit summaryLinesArrived(summary);
    busy_ = false;

    const std::vector<std::string> problems = result.problems();
    if (!problems.empty()) {
        QString text = QStringLiteral("Not everything could be read:\n");
        for (const std::string& p : problems) text += QLatin1Char('\n') + fromLocalPath(p);
        services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle), text);
    }
    emit commandFinished();
}

}  // namespace orvek::ui
