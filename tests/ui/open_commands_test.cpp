// The open commands through a stand-in for the file dialog: sorted reading
// order, the reader's last step, summary lines, frame log, cancel, the
// message after lost frames, the command line and dropped files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ui/frame_log_text.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/window_archive.h"
#include "ui/window_services.h"
#include "ui_test_support.h"

namespace {

using orvek::InputKind;
using orvek::test::child;
using orvek::test::kissFrames;
using orvek::test::writeFile;

constexpr int kObdh = 5;   // type bytes
constexpr int kPower = 4;

QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

class OpenCommandTest : public orvek::test::ScriptedWindowTest<> {
protected:
    QStringList logLines() const {
        const QString text = orvek::test::plainText(child<orvek::ui::FrameLogText>(window.get(), "Text5"));
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    QString value(int slot) const { return child<QLineEdit>(window.get(), QStringLiteral("Text1_%1").arg(slot))->text(); }
    void choose(const QStringList& names) {
        nextChoice = {};
        for (const QString& n : names) nextChoice.paths << path(n);
    }
    void cancelNext() { nextChoice = {{}, true}; }
};

TEST_F(OpenCommandTest, ReadsTheChosenFilesInSortedOrderAndShowsRecordOne) {
    // Letter case does not count: a.kss comes before B.kss.
    writeFile(path("B.kss"), kissFrames(kObdh, 3, 20));
    writeFile(path("a.kss"), kissFrames(kObdh, 2, 10));
    writeFile(path("c.kss"), kissFrames(kPower, 1, 30));
    choose({"c.kss", "B.kss", "a.kss"});
    child<QAction>(window.get(), "MenuFileOpen")->trigger();

    ASSERT_EQ(dialogKinds.size(), 1u);
    EXPECT_EQ(dialogKinds[0], InputKind::Kiss);
    EXPECT_EQ(items(child<QListWidget>(window.get(), "List3")),
              QStringList({path("a.kss"), path("B.kss"), path("c.kss")}));

    // a's frames come first: OBDH records 1 to 5 hold the markers 10, 11, 20, 21, 22.
    const orvek::TelemetryStore& store = window->store();
    ASSERT_EQ(store.count(orvek::FrameType::Obdh), 5);
    const double markers[] = {10, 11, 20, 21, 22};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(store.record(orvek::FrameType::Obdh, n).values[0], markers[n - 1]) << n;
    EXPECT_EQ(store.count(orvek::FrameType::Power), 1);
    EXPECT_EQ(window->openState().inputPath, path("c.kss").toStdString());

    EXPECT_EQ(items(summary()), QStringList({"type 1: 0", "type 2: 1", "type 3: 5", "type 4: 0", "type 5: 0",
                                              "type 6: 0", "type 7: 0"}));
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 6);
    EXPECT_TRUE(log[0].startsWith("2024-03-01 10:00:01 | 259 | ")) << log[0].toStdString();
    EXPECT_EQ(log[0].size(), QString("2024-03-01 10:00:01 | 259 | ").size() + 2 * 259);

    // The reader's last step: slot 5 selected and chosen, record 1 in view.
    EXPECT_TRUE(child<QRadioButton>(window.get(), "Option1_5")->isChecked());
    EXPECT_EQ(child<QGroupBox>(window.get(), "Frame1")->title(), "OBD_CPU_ERROR");
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text2")->text(), "#1 / 5");
    EXPECT_EQ(value(0), "10");
    EXPECT_EQ(value(86), QString::number(30 * 257));  // the Power record's u16 field

    // The status box keeps the last file, with its place among the files.
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), path("c.kss") + "   (file 3 of 3)");
    EXPECT_TRUE(messages.empty());
}

// A file read with the wrong reader gives no frame: the message names it
// and what it looks like, and nothing of the file before stays on screen.
TEST_F(OpenCommandTest, AFileGivingNoFrameIsNamedAndTheEarlierLabelsGo) {
    writeFile(path("a.kss"), kissFrames(kObdh, 2, 10));
    choose({"a.kss"});
    child<QAction>(window.get(), "MenuFileOpen")->trigger();
    for (const char* label : {"Label3", "Label4", "Label10"})
        EXPECT_FALSE(child<QLabel>(window.get(), label)->text().isEmpty()) << label;
    EXPECT_TRUE(messages.empty());

    writeFile(path("pass.txt"), "2024-03-01 10:00:01\n0000: 9e a4 ac 8a\n" + std::string(36, '*') + "\n");
    choose({"pass.txt"});
    child<QAction>(window.get(), "MenuFileOpen")->trigger();
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("no frame found in " + path("pass.txt") + ": it looks like a text dump"))
        << messages[0].text.toStdString();
    for (const char* label : {"Label3", "Label4", "Label10"})
        EXPECT_TRUE(child<QLabel>(window.get(), label)->text().isEmpty()) << label;
}

// A name from the command line that is not valid UTF-8 is opened by its
// bytes; through QString it would name a file that does not exist.
TEST_F(OpenCommandTest, ANameThatIsNotUtf8OpensByItsBytes) {
    const std::string name = QFile::encodeName(dir.path()).toStdString() + "/pass-\xff\xfe.kss";
    {
        QFile f(QFile::decodeName(QByteArray::fromStdString(name)));
        // The file is made by its bytes too: QFile cannot name it.
        FILE* out = std::fopen(name.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string bytes = kissFrames(kObdh, 3, 10);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        EXPECT_FALSE(f.exists()) << "the name survives a trip through QString on this system";
    }
    window->openLocalFiles({name});
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 3);
    EXPECT_EQ(window->openState().inputPath, name);
    EXPECT_TRUE(messages.empty());
}

TEST_F(OpenCommandTest, CancelReadsTheFilesOfTheLastCommandAgain) {
    writeFile(path("a.kss"), kissFrames(kObdh, 2, 10));
    writeFile(path("b.kss"), kissFrames(kPower, 3, 40));
    choose({"b.kss", "a.kss"});
    window->openCommands().openKissFiles();
    const QStringList first = items(summary());
    ASSERT_EQ(first.size(), 7);

    // The store is changed behind the window's back: the cancelled command
    // must read the files again, from counts of 0.
    window->store().resetCounts();
    cancelNext();
    window->openCommands().openKissFiles();

    const QStringList all = items(summary());
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all.mid(7), first);
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 2);
    EXPECT_EQ(window->store().count(orvek::FrameType::Power), 3);
    EXPECT_EQ(items(child<QListWidget>(window.get(), "List3")), QStringList({path("a.kss"), path("b.kss")}));
    EXPECT_EQ(window->openCommands().lastPaths(),
              (std::vector<std::string>{path("a.kss").toStdString(), path("b.kss").toStdString()}));
    EXPECT_EQ(logLines().size(), 10);  // the frame log is never cleared
    EXPECT_EQ(value(0), "10");
}

TEST_F(OpenCommandTest, CancellingTheFirstCommandReadsNothingAndEmptiesTheValueBoxes) {
    // Boxes and captions as some earlier state left them.
    child<QLineEdit>(window.get(), "Text1_0")->setText("17");
    child<QRadioButton>(window.get(), "Option1_0")->setText("changed");
    window->store().append(orvek::FrameType::Obdh);
    cancelNext();
    window->openCommands().openTextFiles();

    ASSERT_EQ(dialogKinds.size(), 1u);
    EXPECT_EQ(dialogKinds[0], InputKind::TextDump);
    EXPECT_EQ(items(summary()), QStringList({"type 1: 0", "type 2: 0", "type 3: 0", "type 4: 0", "type 5: 0",
                                              "type 6: 0", "type 7: 0"}));
    EXPECT_EQ(value(0), "");
    EXPECT_EQ(child<QRadioButton>(window.get(), "Option1_0")->text(), "OBD_MODE");
    // No file named: the status box still says where frames are archived.
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), window->windowArchive().whereText());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(OpenCommandTest, TextDumpsAreReadWithTheirStatistics) {
    const std::string dump = orvek::test::readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-hexdump.txt"));
    ASSERT_FALSE(dump.empty());
    writeFile(path("pass.txt"), dump);
    choose({"pass.txt"});
    child<QAction>(window.get(), "MnuOpenText")->trigger();

    EXPECT_EQ(items(summary()), QStringList({"type 1: 2", "type 2: 2", "type 3: 2", "type 4: 2", "type 5: 2",
                                              "type 6: 0", "type 7: 0"}));
    const auto lineFeeds = std::count(dump.begin(), dump.end(), '\n');
    EXPECT_EQ(child<QLabel>(window.get(), "Label1")->text(),
              QStringLiteral("%1 | %2").arg(dump.size()).arg(lineFeeds));
    EXPECT_EQ(logLines().size(), 20);  // two lines for each of the ten dumps
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), path("pass.txt"));  // one file: no count
}

TEST_F(OpenCommandTest, OneMessageAfterTheCommandListsWhatWasLost) {
    // A piece longer than the frame buffer is skipped; a missing file cannot be read.
    writeFile(path("a.kss"), kissFrames(kObdh, 2) + orvek::test::kissDataFrame(kObdh, 9, 600));
    choose({"a.kss", "missing.kss"});
    window->openCommands().openKissFiles();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ORVEK Telemetry Decoder");
    EXPECT_EQ(messages[0].summaryLinesBefore, 7);  // shown after the command's own steps
    EXPECT_TRUE(messages[0].text.contains(path("a.kss") + ": 1 frame was skipped")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(path("missing.kss") + ": could not be read"));
    EXPECT_FALSE(QFile::exists(path("missing.kss")));
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 2);
    // The status names the last file read, not the missing one.
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), path("a.kss") + "   (file 1 of 2)");

    // A command that loses nothing says nothing.
    choose({"a.kss"});
    writeFile(path("a.kss"), kissFrames(kObdh, 2));
    window->openCommands().openKissFiles();
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(OpenCommandTest, CommandLineFilesOpenAsOneCommandByTheirContent) {
    const std::string dump = orvek::test::readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-hexdump.txt"));
    writeFile(path("pass.TXT"), dump);
    writeFile(path("extra.kss"), kissFrames(kObdh, 3));
    // Names that say otherwise do not matter: a text dump named .kss, KISS named .txt.
    writeFile(path("renamed.kss"), dump);
    writeFile(path("renamed.txt"), kissFrames(kPower, 1));
    window->openFiles({path("pass.TXT"), path("extra.kss"), path("renamed.kss"), path("renamed.txt")});

    EXPECT_TRUE(dialogKinds.empty());
    EXPECT_EQ(items(summary()), QStringList({"type 1: 4", "type 2: 5", "type 3: 7", "type 4: 4", "type 5: 4",
                                              "type 6: 0", "type 7: 0"}));
    EXPECT_EQ(items(child<QListWidget>(window.get(), "List3")),
              QStringList({path("extra.kss"), path("pass.TXT"), path("renamed.kss"), path("renamed.txt")}));
    EXPECT_TRUE(messages.empty());
    // The last text dump's statistics are shown as for the text dump command.
    EXPECT_EQ(child<QLabel>(window.get(), "Label1")->text(),
              QStringLiteral("%1 | %2").arg(dump.size()).arg(std::count(dump.begin(), dump.end(), '\n')));
}

// The AX.25 bytes of a test frame (no KISS framing, nothing to escape) and their hex text.
std::string rawFrame(int typeByte) {
    const std::string kiss = orvek::test::kissDataFrame(typeByte, 7, 40);
    return kiss.substr(2, kiss.size() - 3);
}
std::string hexOf(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) out += {kHex[b >> 4], kHex[b & 15]};
    return out;
}

TEST_F(OpenCommandTest, SatnogsAndOtherFilesFoundByContent) {
    const std::string hex = hexOf(rawFrame(kObdh));
    writeFile(path("export.csv"),
                    "2021-03-31 23:19:00|" + hex + "\r\n2021-03-31 23:18:23|" + hex + "\r\n2021-03-31 20:00:00|" + hex + "\r\n");
    writeFile(path("page.json"), "[{\"frame\": \"" + hex + "\", \"timestamp\": \"2021-01-05T22:28:09Z\"}]");
    writeFile(path("notes.md"), "# notes\n");
    nextChoice = {{path("page.json"), path("notes.md"), path("export.csv")}, false};
    child<QAction>(window.get(), "MnuOpenOther")->trigger();

    EXPECT_EQ(dialogKinds, std::vector<InputKind>{InputKind::Auto});
    EXPECT_EQ(child<QAction>(window.get(), "MnuOpenOther")->text(), QStringLiteral("Open &SatNOGS / Other File\u2026"));
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 3);
    // Oldest first across both files: the JSON page of January, then the
    // export's two frames.
    EXPECT_EQ(window->store().record(orvek::FrameType::Obdh, 1).timestamp, "2021-01-05 22:28:09");
    EXPECT_EQ(window->store().record(orvek::FrameType::Obdh, 2).timestamp, "2021-03-31 20:00:00");
    EXPECT_EQ(window->store().record(orvek::FrameType::Obdh, 3).timestamp, "2021-03-31 23:18:23");
    // What was not read is a warning; the dropped duplicate, expected, is
    // told for information, not under the warning.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, orvek::ui::MessageKind::Warning);
    EXPECT_EQ(messages[0].text, "Not everything could be read:\n\n" + path("notes.md") + ": not a recognised telemetry file: skipped");
    EXPECT_EQ(messages[1].kind, orvek::ui::MessageKind::Information);
    EXPECT_EQ(messages[1].text, "Read as expected:\n\n" + path("export.csv") +
                                    ": 1 duplicate frame dropped (the same bytes received within 60 s of each other count once)"
                                    "\n1 duplicate frame dropped in all across 2 SatNOGS inputs");
    // The status names the last file read, never the one skipped (read last,
    // after the SatNOGS inputs gathered at the first one's place).
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), path("page.json") + "   (file 3 of 3)");

    // A demoddata folder dropped on the window.
    QDir(dir.path()).mkdir("demoddata");
    writeFile(path("demoddata/data_7_2021-04-01T00-00-05"), rawFrame(kPower));
    writeFile(path("demoddata/waterfall_7_2021-04-01T00-00-00.dat"), "x");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("demoddata"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(items(child<QListWidget>(window.get(), "List3")), QStringList({path("demoddata")}));
    // Files that are not frames are told of for information, not lost.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].kind, orvek::ui::MessageKind::Information);
    EXPECT_EQ(messages[2].text, "Read as expected:\n\n" + path("demoddata") + ": 1 other file left alone (not named "
                                                                              "data_<observation>_<YYYY-MM-DDTHH-MM-SS>)");
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), path("demoddata"));
    EXPECT_EQ(window->store().count(orvek::FrameType::Power), 1);
    EXPECT_EQ(window->store().record(orvek::FrameType::Power, 1).timestamp, "2021-04-01 00:00:05");
}

TEST_F(OpenCommandTest, FilesDroppedOnTheWindowAreOpened) {
    writeFile(path("drop.kss"), kissFrames(kObdh, 4));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("drop.kss"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 4);
    EXPECT_EQ(summary()->count(), 7);

    // Text without files is not taken.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    textEnter.setAccepted(false);
    QApplication::sendEvent(window.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
}

TEST_F(OpenCommandTest, NoSecondCommandStartsWhileOneIsRunning) {
    writeFile(path("a.kss"), kissFrames(kObdh, 2));
    writeFile(path("b.kss"), kissFrames(kObdh, 5));
    services->onChooseFiles = [this](InputKind) {
        EXPECT_TRUE(window->openCommands().busy());
        window->openFiles({path("b.kss")});  // e.g. a drop while the dialog is open
        return orvek::ui::FileChoice{{path("a.kss")}, false};
    };
    window->openCommands().openKissFiles();
    EXPECT_FALSE(window->openCommands().busy());
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 2);
    EXPECT_EQ(summary()->count(), 7);
}

TEST(OpenCommandDialog, FiltersOfTheTwoCommands) {
    EXPECT_EQ(orvek::ui::OpenCommands::dialogFilter(InputKind::TextDump), "Text Files (*.txt);;All Files (*)");
    EXPECT_EQ(orvek::ui::OpenCommands::dialogFilter(InputKind::Kiss), "KISS Files (*.kss);;All Files (*)");
    EXPECT_EQ(orvek::ui::OpenCommands::dialogFilter(InputKind::Auto), "All Files (*)");
}

}  // namespace

namespace {

TEST(LongMessages, FirstLinesAndHowManyMoreWithTheWholeTextInTheDetails) {
    const auto lines = [](int n) {
        QStringList l{"Not everything could be read:", ""};
        for (int i = 1; l.size() < n; ++i) l << QStringLiteral("/data/pass%1.kss: not a recognised telemetry file").arg(i);
        return l.join('\n');
    };
    const struct {
        int lines;
        int shownLines;  // of the box's text
        bool details;
    } cases[] = {{3, 3, false}, {20, 20, false}, {21, 21, true}, {2000, 21, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const QString text = lines(c.lines);
        const orvek::ui::ShortenedMessage m = orvek::ui::shortenedMessage(text);
        EXPECT_EQ(m.text.split('\n').size(), c.shownLines);
        EXPECT_TRUE(text.startsWith(m.text.section('\n', 0, std::min(c.shownLines, 20) - 1)));
        EXPECT_EQ(m.details, c.details ? text : QString());
        if (c.details) {
            EXPECT_TRUE(m.text.endsWith(QStringLiteral("\nand %1 more").arg(c.lines - 20))) << m.text.toStdString();
        }
    }

    // The real box: the short text, the whole list in its detail area, and
    // no taller than a small screen.
    orvek::ui::WindowServices services;
    const QString text = lines(2000);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_TRUE(box->text().endsWith("and 1980 more"));
        EXPECT_EQ(box->detailedText(), text);
        EXPECT_LT(box->sizeHint().height(), 700);
        box->accept();
    });
    services.showMessage(orvek::ui::MessageKind::Warning, "ORVEK Telemetry Decoder", text);
    EXPECT_TRUE(seen);
}

}  // namespace

namespace {

TEST(FileDialog, OpensInTheFolderLastChosenFromForEachKindOfInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* f : {"kiss", "text"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(f)));
    orvek::test::writeFile(dir.filePath("kiss/a.kss"), "");
    orvek::test::writeFile(dir.filePath("text/b.txt"), "");
    orvek::ui::WindowServices services;
    services.setSettingsFile(dir.filePath("remembered.ini"));

    // Chooses a file in the dialog and says in which folder the dialog opened.
    const auto choose = [&](orvek::InputKind kind, const QString& file) {
        QString opened;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            opened = dialog->directory().absolutePath();
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();  // as the Open button does
        });
        const orvek::ui::FileChoice choice = services.chooseFiles(kind);
        EXPECT_EQ(choice.paths, QStringList{file});
        return opened;
    };
    // Each checked step opens in a folder other than the one the dialog
    // showed last, which Qt itself would open in.
    const struct {
        orvek::InputKind kind;
        const char* file;
        const char* opensIn;  // nullptr: nothing remembered yet, not checked
    } steps[] = {
        {orvek::InputKind::Kiss, "kiss/a.kss", nullptr},
        {orvek::InputKind::TextDump, "text/b.txt", nullptr},
        {orvek::InputKind::Kiss, "kiss/a.kss", "kiss"},
        {orvek::InputKind::TextDump, "text/b.txt", "text"},
        {orvek::InputKind::Auto, "kiss/a.kss", nullptr},
        {orvek::InputKind::TextDump, "text/b.txt", "text"},
        {orvek::InputKind::Auto, "text/b.txt", "kiss"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.file);
        const QString opened = choose(s.kind, dir.filePath(QString::fromLatin1(s.file)));
        if (s.opensIn) {
            EXPECT_EQ(opened, dir.filePath(QString::fromLatin1(s.opensIn)));
        }
    }
}

}  // namespace
