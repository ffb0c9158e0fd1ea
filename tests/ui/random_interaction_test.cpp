// Random use of the whole window from a fixed seed: slot selections with and
// without Shift newly held, the scroll bar, "B", both open commands and
// dropped files over the test data and small good and bad files (sometimes
// cancelling the dialog), both exports, "S" and the about box. After every
// action the window must agree with itself and with the same files read by
// the engine alone: record indicator, scroll range, every value box, the
// counts, the summary lines, the message after a command that lost data,
// the chart, the status box and the about box. Nothing may block: the file
// dialog, the messages and the converter start are stand-ins, and a modal
// window that still opens fails the test.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/value_text.h"
#include "export/csv_export.h"
#include "export/export_file.h"
#include "input/frame_log.h"
#include "input/open_command.h"
#include "ui/about_box.h"
#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"
#include "ui/main_window.h"
#include "ui/window_archive.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

namespace {

using orvek::InputKind;
using orvek::kSlotCount;
using orvek::kUnusedSlot;
using orvek::test::kissDataFrame;
using orvek::test::kissFrames;
using orvek::test::kissTimeFrame;
using orvek::test::readFile;
using orvek::test::writeFile;

constexpr std::uint32_t kSeed = 20240305;
// Rounds of actions, each on a fresh window. Commands and selections (which
// redraw the chart) take most of the time; the sanitized build takes about
// four times as long.
constexpr int kRounds = 3;
constexpr int kActionsPerRound = 800;
// Text5's scroll-back in the run: less than the lines of one file of the pool.
constexpr std::size_t kScrollBack = 700;

// count frames of one type byte with a short payload (its log lines stay short).
std::string shortFrames(int typeByte, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-04-%02d 08:%02d:%02d", 1 + i / 3600 % 28, i / 60 % 60, i % 60);
        bytes += kissTimeFrame(time) + kissDataFrame(typeByte, i % 256, 8);
    }
    return bytes;
}

std::string randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A text dump block longer than the frame buffer, closed, of OBDH type.
std::string longDump() {
    std::string out = "2024-05-06 07:08:09.000000\n";
    char cell[8];
    for (int at = 0; at < 640; at += 16) {
        std::snprintf(cell, sizeof cell, "%04x: ", at & 0xFF);  // hex lines begin "00"
        out += cell;
        for (int i = at; i < at + 16; ++i) {
            std::snprintf(cell, sizeof cell, "%02x ", i == 17 ? 5 : (i * 7) & 0xFF);
            out += cell;
        }
        out += '\n';
    }
    return out + "************************************\n";
}

// Bit for bit, so that a NaN equals itself.
bool sameValues(const orvek::TelemetryRecord& a, const orvek::TelemetryRecord& b) {
    for (std::size_t s = 0; s < kSlotCount; ++s) {
        const double x = a.values[s];
        const double y = b.values[s];
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// What the chart should show: a single slot, the three components of a
// vector, or nothing yet.
struct ChartModel {
    std::vector<int> slotList;
    int rows = 0;
    bool bars = false;
};

enum class ViewState {
    Fresh,    // as started: empty value boxes and indicator
    Emptied,  // a command without files emptied the value boxes
    Shown,    // the value boxes show the record at the browse position
};

class RandomInteraction {
public:
    RandomInteraction(const QString& folder, std::mt19937& gen) : dir_(folder), gen_(gen) {}

    void addFile(const QString& name) { pool_.push_back(dir_ + "/" + name); }

    void start() {
        window_ = orvek::test::windowWithStandIn(services_);
        // A short scroll-back, so that the runs drop lines from the top of Text5.
        window_->parameterTabs().frameLogView()->setScrollBack(static_cast<int>(kScrollBack));
        // The reading dialog shows once a command has run for half a second,
        // which a sanitized run on a loaded machine can reach; the watchdog
        // below would take it for a window waiting for a user. It has its own
        // tests, so here it never shows.
        window_->openCommands().setProgressDelay(std::numeric_limits<int>::max());
        shadow_ = std::make_unique<orvek::TelemetryStore>();
        shadowState_ = std::make_unique<orvek::OpenState>(*shadow_);
        shadowLog_.text.clear();
        window_->loadSettings(dir_, QString());  // screenshots go to the folder of the files
        services_->onChooseFiles = [this](InputKind kind) {
            ++dialogs_;
            lastDialogKind_ = kind;
            return nextChoice_;
        };
        services_->onMessage = [this](orvek::ui::MessageKind, const QString& title, const QString& text) {
            messages_.push_back(title + "|" + text);
        };
        services_->onStart = [this](const QString& program, const QStringList& args) {
            started_.push_back(QStringList{program} + args);
            return converterStarts_;
        };
        window_->show();
        state_ = ViewState::Fresh;
        list_.clear();
        summaryLines_ = 0;
        notUiLines_.clear();
        chart_ = {};
        aboutOpen_ = false;
        // Before any command the status box says where frames are archived.
        status_ = window_->windowArchive().whereText();
    }

    void finish() {
        if (orvek::ui::AboutBox* box = orvek::ui::openAboutBox()) box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window_.reset();
    }

    // One random action; returns its description for the failure trace.
    std::string act() {
        const int roll = pick(0, 999);
        if (roll < 340) return selectSlot(false);
        if (roll < 440) return selectSlot(true);
        if (roll < 600) return scrollTo();
        if (roll < 740) return scrollStep();
        if (roll < 800) return tickB();
        if (roll < 870) return openByMenu();
        if (roll < 890) return openDropped();
        if (roll < 920) return exportCsv();
        if (roll < 950) return exportTlm();
        if (roll < 960) return screenshot();
        if (roll < 980) return aboutBox();
        QCoreApplication::processEvents();
        return "events";
    }

    void checkInvariants() const;
    void checkFrameLog() const;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }

    orvek::ui::RecordBrowser& browser() const { return window_->browser(); }
    orvek::ui::ParameterTabs& tabs() const { return window_->parameterTabs(); }
    QScrollBar* scroll() const { return browser().scrollBar(); }
    QLineEdit* status() const { return window_->statusBox(); }

    void chartSingle(int slot) {
        chart_.slotList = {slot};
        chart_.rows = window_->store().count(orvek::typeOfSlot(slot).value());
        chart_.bars = browser().barChartBox()->isChecked();
    }

    std::string selectSlot(bool shift) {
        int slot = pick(0, kSlotCount - 2);
        if (slot >= kUnusedSlot) ++slot;  // every slot but 85
        if (shift && pick(0, 1) == 0) slot = pick(152, 160);  // often a vector component
        QRadioButton* option = tabs().option(slot);
        services_->held = shift;
        const bool mouse = pick(0, 1) == 0;
        if (mouse) {
            tabs().tabs()->setCurrentIndex(orvek::ui::ParameterTabs::tabOfSlot(slot));
            QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option->height() / 2));
        } else {
            option->click();
        }
        services_->held = false;
        expectedSlot_ = slot;
        state_ = ViewState::Shown;
        if (!shift) chartSingle(slot);
        else if (slot >= 152 && slot <= 160) {
            const int first = 152 + (slot - 152) / 3 * 3;
            chart_.slotList = {first, first + 1, first + 2};
            chart_.rows = window_->store().count(orvek::typeOfSlot(first).value());
        }
        return (shift ? "select with Shift " : "select ") + std::to_string(slot) + (mouse ? " (mouse)" : " (click)");
    }

    std::string scrollTo() {
        const int before = scroll()->value();
        const int v = pick(-3, scroll()->maximum() + 3);
        scroll()->setValue(v);
        noteScroll(before);
        return "scroll to " + std::to_string(v);
    }

    std::string scrollStep() {
        static constexpr QAbstractSlider::SliderAction kActions[] = {
            QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
            QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
            QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
        const int before = scroll()->value();
        const int a = pick(0, 5);
        scroll()->triggerAction(kActions[a]);
        noteScroll(before);
        return "scroll action " + std::to_string(static_cast<int>(kActions[a]));
    }

    // A move of the bar shows the record; a bar that did not move changes nothing.
    void noteScroll(int before) {
        if (scroll()->value() != before && state_ != ViewState::Fresh) state_ = ViewState::Shown;
    }

    std::string tickB() {
        browser().barChartBox()->click();
        chartSingle(browser().selectedSlot());
        return "B";
    }

    QStringList randomFiles() {
        QStringList files = pool_;
        std::shuffle(files.begin(), files.end(), gen_);
        return files.mid(0, pick(1, 4));
    }

    // What the engine alone makes of the command, on the shadow store.
    void replay(std::optional<InputKind> menuKind) {
        std::vector<std::string> paths;
        for (const QString& p : list_) paths.push_back(p.toStdString());
        paths = orvek::sortedPaths(std::move(paths));
        shadow_->resetCounts();
        orvek::OpenResult result;
        for (const std::string& p : paths) {
            const InputKind kind = menuKind ? *menuKind : InputKind::Auto;
            result.files.push_back(orvek::readInputFile(*shadowState_, orvek::resolveInput({p, kind}), shadowLog_));
        }
        // The counts, then a line for each file whose frames are not all
        // AX.25 UI frames.
        notUiLines_.clear();
        for (const orvek::FileOutcome& f : result.files)
            if (const std::string line = f.notUiFramesLine(); !line.empty()) notUiLines_ << QString::fromStdString(line);
        summaryLines_ += 7 + static_cast<int>(notUiLines_.size());
        commandRan_ = true;
        const std::vector<std::string> problems = result.lossLines();
        if (!problems.empty()) {
            QString text = QStringLiteral("Not everything could be read:\n");
            for (const std::string& p : problems) text += QLatin1Char('\n') + QString::fromStdString(p);
            expectedMessages_.push_back("ORVEK Telemetry Decoder|" + text);
        }
        if (const std::vector<std::string> told = result.informationLines(); !told.empty()) {
            QString text = QStringLiteral("Read as expected:\n");
            for (const std::string& p : told) text += QLatin1Char('\n') + QString::fromStdString(p);
            expectedMessages_.push_back("ORVEK Telemetry Decoder|" + text);
        }
        if (paths.empty()) {
            state_ = ViewState::Emptied;
        } else {
            state_ = ViewState::Shown;
            expectedSlot_ = 5;
            chartSingle(5);
            // The status names the last file read; none when none was.
            status_.clear();
            for (std::size_t i = paths.size(); i-- > 0;) {
                if (!result.files[i].recognised || !result.files[i].readable) continue;
                status_ = QString::fromStdString(paths[i]);
                if (paths.size() > 1) status_ += QStringLiteral("   (file %1 of %2)").arg(i + 1).arg(paths.size());
                break;
            }
        }
    }

    std::string openByMenu() {
        const bool text = pick(0, 1) == 0;
        const bool cancel = pick(0, 3) == 0;
        nextChoice_ = cancel ? orvek::ui::FileChoice{{}, true} : orvek::ui::FileChoice{randomFiles(), false};
        if (!cancel) list_ = nextChoice_.paths;  // a cancelled dialog reads the last files again
        const int dialogsBefore = dialogs_;
        window_->findChild<QAction*>(text ? "MnuOpenText" : "MenuFileOpen")->trigger();
        EXPECT_EQ(dialogs_, dialogsBefore + 1);
        EXPECT_EQ(lastDialogKind_, text ? InputKind::TextDump : InputKind::Kiss);
        replay(text ? InputKind::TextDump : InputKind::Kiss);
        return std::string(text ? "open text" : "open KISS") + (cancel ? " cancelled" : " " + names(list_));
    }

    std::string openDropped() {
        list_ = randomFiles();
        window_->openFiles(list_);
        replay(std::nullopt);
        return "open dropped " + names(list_);
    }

    static std::string names(const QStringList& paths) {
        std::string out;
        for (const QString& p : paths) out += " " + p.mid(p.lastIndexOf('/') + 1).toStdString();
        return out;
    }

    std::string exportCsv() {
        window_->findChild<QAction*>("WriteCSVFile")->trigger();
        const orvek::TelemetryStore& store = window_->store();
        if (window_->openState().inputPath.empty()) {
            status_ = "no input file";
        } else {
            for (auto type = orvek::kAllFrameTypes.rbegin(); type != orvek::kAllFrameTypes.rend(); ++type)
                if (store.count(*type) > 0) {
                    const std::string path = orvek::exportPath(window_->openState().inputPath, orvek::csvSuffix(*type));
                    status_ = QString::fromStdString(path + " has been written");
                    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
                    break;
                }
        }
        return "write CSV";
    }

    std::string exportTlm() {
        window_->findChild<QAction*>("WriteTLMFile")->trigger();
        const std::string& inputPath = window_->openState().inputPath;
        if (inputPath.empty()) {
            status_ = "no input file";
        } else {
            const std::string path = orvek::exportPath(inputPath, ".tlm");
            status_ = QString::fromStdString(path + " has been written");
            EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
        }
        return "write TLM";
    }

    std::string screenshot() {
        converterStarts_ = pick(0, 1) == 0;
        const std::size_t startsBefore = started_.size();
        window_->screenshotButton()->click();
        const QString input = latin1(window_->openState().inputPath);
        if (input.isEmpty()) {
            status_ = "no input file";
            EXPECT_EQ(started_.size(), startsBefore);
        } else {
            const QString bmp = orvek::ui::screenshotBitmapPath(dir_ + "/", input);
            EXPECT_TRUE(QFile::exists(bmp)) << bmp.toStdString();
            EXPECT_EQ(started_.size(), startsBefore + 1);
            if (converterStarts_) {
                status_ = bmp.left(bmp.size() - 3) + "png converted and saved";
            } else {
                status_ = bmp + " saved";
                expectedMessages_.push_back("Error|nconvert.exe not found");
            }
        }
        return converterStarts_ ? "S" : "S (no converter)";
    }

    std::string aboutBox() {
        if (aboutOpen_ && pick(0, 1) == 0) {
            if (orvek::ui::AboutBox* box = orvek::ui::openAboutBox()) box->close();
            else ADD_FAILURE() << "the about box closed by itself";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aboutOpen_ = false;
            return "close about box";
        }
        window_->findChild<QAction*>("MnuInfo")->trigger();
        aboutOpen_ = true;
        return "Info";
    }

    QString dir_;
    std::mt19937& gen_;
    QStringList pool_;
    std::unique_ptr<orvek::ui::MainWindow> window_;

    // The stand-ins and what went through them.
    orvek::ui::FileChoice nextChoice_;
    int dialogs_ = 0;
    InputKind lastDialogKind_ = InputKind::Kiss;
    orvek::test::StandInServices* services_ = nullptr;
    bool converterStarts_ = true;
    std::vector<QStringList> started_;
    std::vector<QString> messages_;

    // What the window should show.
    std::unique_ptr<orvek::TelemetryStore> shadow_;
    std::unique_ptr<orvek::OpenState> shadowState_;  // the engine's reading of the same files
    orvek::TextFrameLog shadowLog_;
    QStringList list_;  // files of the last command, as chosen
    ViewState state_ = ViewState::Fresh;
    int expectedSlot_ = 0;
    int summaryLines_ = 0;
    QStringList notUiLines_;  // the last command's lines after its counts
    std::vector<QString> expectedMessages_;
    ChartModel chart_;
    bool aboutOpen_ = false;
    mutable bool commandRan_ = false;
    QString status_;
};

void RandomInteraction::checkInvariants() const {
    const orvek::TelemetryStore& store = window_->store();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_FALSE(window_->openCommands().busy());

    // The store holds what the engine alone reads from the same files; only
    // a command changes records.
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        ASSERT_EQ(store.count(type), shadow_->count(type)) << "type " << orvek::typeNumber(type);
        for (int n = 1; n <= (commandRan_ ? store.count(type) : 0); ++n) {
            ASSERT_TRUE(sameValues(store.record(type, n), shadow_->record(type, n))) << "type " << orvek::typeNumber(type) << " record " << n;
            ASSERT_EQ(store.record(type, n).timestamp, shadow_->record(type, n).timestamp);
        }
    }
    ASSERT_EQ(window_->openState().inputPath, shadowState_->inputPath);
    commandRan_ = false;

    // Summary lines: seven counts per command, then the frames of another
    // form its files held.
    const QListWidget* summary = tabs().summaryList();
    ASSERT_EQ(summary->count(), summaryLines_);
    if (summaryLines_ > 0) {
        const std::vector<std::string> lines = orvek::summaryLines(store);
        const int counts = summaryLines_ - static_cast<int>(notUiLines_.size()) - 7;
        for (int i = 0; i < 7; ++i) ASSERT_EQ(summary->item(counts + i)->text(), latin1(lines[static_cast<std::size_t>(i)]));
        for (int i = 0; i < notUiLines_.size(); ++i) ASSERT_EQ(summary->item(counts + 7 + i)->text(), notUiLines_[i]);
    }
    ASSERT_EQ(messages_, expectedMessages_);
    ASSERT_EQ(status()->text(), status_);
    const QStringList shown = [this] {
        QStringList l;
        for (int i = 0; i < window_->fileList()->count(); ++i) l << window_->fileList()->item(i)->text();
        return l;
    }();
    QStringList sorted = list_;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    ASSERT_EQ(shown, sorted);

    // The record view.
    const QString indicator = browser().recordIndicator()->text();
    switch (state_) {
    case ViewState::Fresh:
        ASSERT_EQ(indicator, "");
        for (int s = 0; s < kSlotCount; ++s) ASSERT_EQ(tabs().valueBox(s)->text(), "") << "slot " << s;
        break;
    case ViewState::Emptied:
        // Counts 0, every value box empty; the indicator and bar stay as they were.
        for (const orvek::FrameType type : orvek::kAllFrameTypes) ASSERT_EQ(store.count(type), 0);
        for (int s = 0; s < kSlotCount; ++s) ASSERT_EQ(tabs().valueBox(s)->text(), "") << "slot " << s;
        break;
    case ViewState::Shown: {
        const int slot = browser().selectedSlot();
        ASSERT_EQ(slot, expectedSlot_);
        const int count = store.count(orvek::typeOfSlot(slot).value());
        const int n = scroll()->value();
        ASSERT_EQ(scroll()->minimum(), 1);
        ASSERT_EQ(scroll()->maximum(), std::max(count, 1));
        ASSERT_GE(n, 1);
        ASSERT_EQ(indicator, QStringLiteral("#%1 / %2").arg(n).arg(count));
        for (int s = 0; s < kSlotCount; ++s) {
            if (s == kUnusedSlot) continue;
            const std::string text = orvek::valueText(store.record(orvek::typeOfSlot(s).value(), n).values[static_cast<std::size_t>(s)], ".");
            // The whole value text; the box itself may show it rounded to fit.
            ASSERT_EQ(tabs().valueBox(s)->toolTip(), latin1(text)) << "slot " << s << " record " << n;
        }
        break;
    }
    }

    // The chart.
    const orvek::ui::TrendChart& chart = *window_->trendChart();
    QStringList names;
    for (int s : chart_.slotList) names << tabs().option(s)->text();
    ASSERT_EQ(chart.seriesNames(), names);
    if (!chart_.slotList.empty()) {
        ASSERT_EQ(chart.plan().rows(), chart_.rows);
        ASSERT_EQ(chart.isBarChart(), chart_.bars);
    }

    // One about box at most, open when it was opened last.
    ASSERT_EQ(orvek::ui::openAboutBox() != nullptr, aboutOpen_);
    ASSERT_LE(window_->findChildren<orvek::ui::AboutBox*>().size(), 1);
}

// The frame log holds the last lines the engine wrote for the same files,
// after a line that counts the earlier ones.
void RandomInteraction::checkFrameLog() const {
    std::string all = shadowLog_.text;
    std::erase(all, '\r');
    const auto lines = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    std::string expected;
    std::size_t from = 0;
    if (lines > kScrollBack) {
        for (std::size_t n = 0; n < lines - kScrollBack; ++n) from = all.find('\n', from) + 1;
        expected = orvek::ui::FrameLogView::droppedNote(lines - kScrollBack, static_cast<int>(kScrollBack)).toStdString() + '\n';
    }
    expected += all.substr(from);
    if (!expected.empty()) expected.pop_back();
    const QString log = orvek::test::plainText(tabs().frameLog());
    ASSERT_EQ(log.size(), static_cast<qsizetype>(expected.size()));
    ASSERT_TRUE(log == latin1(expected));
}

TEST(RandomInteraction, WindowStaysConsistentUnderRandomActions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    auto put = [&](const QString& name, const std::string& bytes) { writeFile(folder + "/" + name, bytes); };
    put("grsat-kiss-out.kss", readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss")));
    put("grsat-hexdump.txt", readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-hexdump.txt")));
    // 12 OBDH, 8 Power and 3 AOCS records: types of different lengths.
    put("mixed.kss", kissFrames(5, 12, 1, 1) + kissFrames(4, 8, 51, 2) + kissFrames(6, 3, 71, 3));
    put("empty.kss", "");
    put("empty.txt", "");
    put("garbage.kss", randomBytes(4096, 1));
    put("garbage.txt", randomBytes(4096, 2));
    put("oversized.kss", kissFrames(7, 2, 5) + kissDataFrame(7, 3, 600) + kissFrames(7, 1, 9));
    put("full.kss", shortFrames(5, 1001));
    put("longdump.txt", longDump());
    ASSERT_TRUE(QDir(folder).mkdir("folder.kss"));

    // A modal window would wait for a user: fail and close it.
    QTimer watchdog;
    watchdog.setInterval(20);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a modal window opened: " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\"";
            modal->close();
        }
    });
    watchdog.start();

    std::mt19937 gen(kSeed);
    RandomInteraction run(folder, gen);
    for (const char* name : {"grsat-kiss-out.kss", "grsat-hexdump.txt", "mixed.kss", "empty.kss", "empty.txt",
                             "garbage.kss", "garbage.txt", "oversized.kss", "full.kss", "longdump.txt", "folder.kss",
                             "missing.kss"})
        run.addFile(name);

    for (int round = 0; round < kRounds; ++round) {
        run.start();
        for (int action = 0; action < kActionsPerRound; ++action) {
            std::ostringstream where;
            where << "seed " << kSeed << ", round " << round << ", action " << action;
            SCOPED_TRACE(where.str());
            const std::string what = run.act();
            SCOPED_TRACE(what);
            run.checkInvariants();
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "stopped at " << where.str() << ": " << what;
                run.finish();
                return;
            }
        }
        run.checkFrameLog();
        run.finish();
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_FALSE(QFile::exists(folder + "/missing.kss"));
}

// Found by the run above: the bars of a bar chart took their rectangle from
// the plot area on every call, so after the plot area moved the scene's index
// still held them under the old rectangle; once the chart was redrawn and the
// bars deleted, the index handed out the deleted item and painting crashed.
TEST(RandomInteractionFinds, BarsRedrawnAfterThePlotAreaMovedLeaveNothingBehind) {
    orvek::TelemetryStore store;
    for (int i = 0; i < 30; ++i) store.append(orvek::FrameType::Obdh);
    orvek::ui::TrendChart chart(store);
    chart.resize(700, 280);
    chart.show();
    chart.drawSingleChart(5, "OBD_CPU_ERROR", true);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(chart.isBarChart());
    QGraphicsScene* scene = chart.chartView()->scene();
    const QRectF first = chart.chart()->plotArea();
    ASSERT_GT(first.width(), 100);
    ASSERT_FALSE(scene->items(first).isEmpty());  // the index is built

    chart.chart()->setPlotArea(QRectF(first.topLeft(), QSizeF(40, 30)));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(chart.chart()->plotArea().size(), QSizeF(40, 30));
    chart.drawSingleChart(5, "OBD_CPU_ERROR", true);

    // Everything the index finds where the old bars stood is a live item.
    const QList<QGraphicsItem*> live = scene->items();
    for (QGraphicsItem* item : scene->items(first)) EXPECT_TRUE(live.contains(item));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(chart.seriesNames(), QStringList{"OBD_CPU_ERROR"});
}

}  // namespace
