#include "ui/open_commands.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QRadioButton>

#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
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

OpenCommands::OpenCommands(const OpenTargets& targets, QObject* parent) : QObject(parent), t_(targets) {
    chooseFiles = [this](InputKind kind) {
        FileChoice choice;
        choice.paths = QFileDialog::getOpenFileNames(t_.dialogParent, QString(), QString(), dialogFilter(kind));
        choice.cancelled = choice.paths.isEmpty();
        return choice;
    };
    showMessage = [this](const QString& title, const QString& text) {
        QMessageBox::warning(t_.dialogParent, title, text);
    };
}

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

void OpenCommands::setFileList(const QStringList& paths) {
    std::vector<std::string> local;
    local.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) local.push_back(localPath(p));
    t_.fileList->clear();
    for (const std::string& p : sortedPaths(std::move(local))) t_.fileList->addItem(fromLocalPath(p));
}

QStringList OpenCommands::fileListEntries() const {
    QStringList paths;
    for (int i = 0; i < t_.fileList->count(); ++i) paths << t_.fileList->item(i)->text();
    return paths;
}

void OpenCommands::run(std::optional<InputKind> menuKind, const QStringList& given) {
    // Events are processed after each file, user input excepted; a command
    // that still arrives (a drop, say) waits for nothing and is dropped.
    if (busy_) return;
    busy_ = true;

    TelemetryStore& store = *t_.store;
    t_.tabs->applyCatalogue();
    t_.tabs->clearValueBoxes();
    store.resetCounts();

    if (menuKind) {
        const FileChoice choice = chooseFiles ? chooseFiles(*menuKind) : FileChoice{{}, true};
        // A cancelled dialog reads the files of the last command again.
        if (!choice.cancelled) setFileList(choice.paths);
    } else {
        setFileList(given);
    }

    const QStringList paths = fileListEntries();
    const int total = static_cast<int>(paths.size());
    OpenResult result;
    {
        const BusyCursor cursor;
        for (int i = 0; i < total; ++i) {
            const QString& path = paths[i];
            const std::string local = localPath(path);
            store.inputPath = local;
            QString status = path;
            if (total > 1) status += QStringLiteral("   (file %1 of %2)").arg(i + 1).arg(total);
            t_.status->setText(status);
            t_.status->setToolTip(path);
            t_.status->setCursorPosition(0);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

            const InputKind kind = menuKind ? *menuKind : InputKind::Auto;
            CollectingFrameLog log;
            result.files.push_back(readInputFile(store, kind, local, log));
            const FileOutcome& outcome = result.files.back();
            if (!log.text.empty()) {
                QPlainTextEdit* frameLog = t_.tabs->frameLog();
                frameLog->appendPlainText(QString::fromLatin1(log.text.data(), static_cast<qsizetype>(log.text.size())));
                // The beginning of the newest line in view.
                QTextCursor cursor = frameLog->textCursor();
                cursor.movePosition(QTextCursor::End);
                cursor.movePosition(QTextCursor::StartOfBlock);
                frameLog->setTextCursor(cursor);
                frameLog->horizontalScrollBar()->setValue(0);
            }
            // A text dump found by content shows its statistics as well.
            if (kind == InputKind::TextDump || (kind == InputKind::Auto && outcome.lineFeeds >= 0))
                t_.fileStatistics->setText(QStringLiteral("%1 | %2").arg(outcome.characters).arg(outcome.lineFeeds));

            // The reader's last step: slot 5 selected and the browse position shown.
            t_.browser->selectSlot(5);
            t_.tabs->option(5)->setChecked(true);
            t_.browser->showBrowsePosition();
        }
    }

    for (const std::string& line : summaryLines(store)) t_.tabs->summaryList()->addItem(QString::fromStdString(line));
    t_.tabs->summaryList()->scrollToBottom();
    busy_ = false;

    const std::vector<std::string> problems = result.problems();
    if (!problems.empty() && showMessage) {
        QString text = QStringLiteral("Not everything could be read:\n");
        for (const std::string& p : problems) text += QLatin1Char('\n') + fromLocalPath(p);
        showMessage(QString::fromLatin1(kApplicationTitle), text);
    }
    emit commandFinished();
}

}  // namespace orvek::ui
