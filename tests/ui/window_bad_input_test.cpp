// Bad files through the window's open commands, each read in one command
// after a good file (two frames of every type): the command finishes, the
// summary lines are added, one message after the command names the bad file
// and why when something was lost (none when nothing was), the status box
// keeps the last file, and the good file's records, value boxes and frame
// log lines stay as the good file alone gives them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/value_text.h"
#include "input/frame_log.h"
#include "input/open_command.h"
#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui_test_support.h"

namespace {

using orvek::InputKind;
using orvek::test::child;
using orvek::test::kissDataFrame;
using orvek::test::kissFrames;
using orvek::test::readFile;
using orvek::test::writeFile;

constexpr int kObdhByte = 5;  // type byte of OBDH (type 3)
using Counts = std::array<int, orvek::kTypeCount>;
constexpr Counts kGoodCounts{2, 2, 2, 2, 2};

std::string goodKiss() { return readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss")); }
std::string goodText() { return readFile(QStringLiteral(ORVEK_TEST_DATA "/grsat-hexdump.txt")); }

// Bytes from a fixed seed, the same on every machine.
std::string randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A text dump block of `bytes` bytes (the type byte at index 17: the frame's 18) in hex
// lines of sixteen, with its date line and, when closed, its line of asterisks.
std::string dumpBlock(std::size_t bytes, int typeByte, bool closed) {
    std::string out = "2024-03-05 11:22:33.000000\npdu vector contents = \n";
    char line[8];
    for (std::size_t at = 0; at < bytes; at += 16) {
        // Only lines that begin "00" are hex lines: the offsets wrap at 0x100.
        std::snprintf(line, sizeof line, "%04zx: ", at & 0xFF);
        out += line;
        for (std::size_t i = at; i < at + 16 && i < bytes; ++i) {
            const int b = i == 17 ? typeByte : 0x11;  // byte 17 of the dump lands at index 18 of the frame
            std::snprintf(line, sizeof line, "%02x ", b);
            out += line;
        }
        out += '\n';
    }
    if (closed) out += "************************************\n";
    return out;
}

// The good text dump with its first hex line ("0000: ...") lengthened by
// `extra` characters of hex text.
std::string goodTextWithLongFirstHexLine(std::size_t extra) {
    std::string text = goodText();
    const std::size_t at = text.find("\n0000: ");
    const std::size_t end = text.find('\n', at + 1);
    std::string tail;
    tail.reserve(extra);
    while (tail.size() < extra) tail += "5a ";
    text.insert(end, tail);
    return text;
}

// The good text dump with lines of binary noise between its lines (none
// starts like a date, hex or closing line) and NUL, 0xFF and control bytes
// in the hex text of a later line.
std::string goodTextWithBinaryBytes() {
    const std::string text = goodText();
    std::string noise = randomBytes(64 * 1024, 7);
    std::string out;
    std::size_t start = 0;
    std::size_t n = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size() - 1;
        std::string line = text.substr(start, nl + 1 - start);
        if (line.rfind("0030: ", 0) == 0) line.replace(9, 6, std::string("\0\xFF\x01\x7F\x1B\x08", 6));
        out += line;
        start = nl + 1;
        // A noise line: 0x80 and up first, then anything but line ends and asterisks.
        ++n;
        std::string l = noise.substr((n * 97) % (noise.size() - 300), 1 + n % 250);
        for (char& c : l)
            if (c == '\n' || c == '*') c = '\x07';
        l[0] = static_cast<char>(static_cast<unsigned char>(l[0]) | 0x80);
        out += l + "\n";
    }
    return out;
}

// The KISS frames of two data frames without a single FEND.
std::string kissWithoutFend() {
    std::string bytes = kissFrames(kObdhByte, 2);
    std::erase(bytes, '\xC0');
    return bytes;
}

struct BadInput {
    const char* name;
    InputKind kind;
    // Makes the bad file (or folder) at path; nothing for a missing file.
    std::function<void(const QString& path)> make;
    Counts counts;        // after the good file and the bad one
    const char* problem;  // the message line after "<bad path>: " (or the whole line, '@' for the path), "" when nothing is lost
    bool vanishes = false;  // removed when its turn comes, after the dialog listed it
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

std::vector<BadInput> badInputs() {
    const auto file = [](std::function<std::string()> bytes) {
        return [bytes](const QString& path) { writeFile(path, bytes()); };
    };
    const auto folder = [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); };
    const auto nothing = [](const QString&) {};
    // Not regular files: refused at once, so the window never waits on them.
    const auto fifo = [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); };
    const auto devZero = [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); };
    // 64 GiB of zero bytes, far more than memory, then a FEND: read at once.
    const auto sparse = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64{64} << 30));
        ASSERT_TRUE(f.seek(qint64{64} << 30));
        ASSERT_EQ(f.write("\xC0", 1), 1);
    };
    const std::size_t tenMB = 10u << 20;
    return {
        {"KissEmpty", InputKind::Kiss, file([] { return std::string(); }), kGoodCounts, ""},
        {"KissGarbageText", InputKind::Kiss, file(goodText), kGoodCounts, "no frame found in @: it looks like a text dump"},
        {"KissWithoutAnyFend", InputKind::Kiss, file(kissWithoutFend), kGoodCounts,
         "no frame found in @: it looks like binary data of no telemetry kind"},
        {"KissPieceLongerThanTheBuffer", InputKind::Kiss,
         file([] { return kissDataFrame(kObdhByte, 9, 600) + kissFrames(kObdhByte, 1, 40); }), {2, 2, 3, 2, 2},
         "1 frame was skipped: longer than the 513-byte frame buffer"},
        {"KissOneTypeBeyondItsHistory", InputKind::Kiss, file([] { return kissFrames(kObdhByte, 1001); }),
         {2, 2, 1000, 2, 2}, "3 frames of type 3 (OBDH) not stored: its history already holds 1000 records"},
        {"KissFolder", InputKind::Kiss, folder, kGoodCounts, "could not be read: it is a folder, not a file"},
        {"KissMissing", InputKind::Kiss, nothing, kGoodCounts, "could not be read: No such file or directory"},
        {"KissVanishesBeforeItsTurn", InputKind::Kiss, file([] { return kissFrames(kObdhByte, 3); }), kGoodCounts,
         "could not be read: No such file or directory", true},
        {"KissFifoWithoutWriter", InputKind::Kiss, fifo, kGoodCounts, "could not be read: it is not a regular file"},
        {"KissDevZero", InputKind::Kiss, devZero, kGoodCounts, "could not be read: it is not a regular file"},
        {"KissSparse64GiB", InputKind::Kiss, sparse, kGoodCounts, "1 frame was skipped: longer than the 513-byte frame buffer"},
        {"TextFifoWithoutWriter", InputKind::TextDump, fifo, kGoodCounts, "could not be read: it is not a regular file"},
        {"TextEmpty", InputKind::TextDump, file([] { return std::string(); }), kGoodCounts, ""},
        {"TextGarbageKiss", InputKind::TextDump, file(goodKiss), kGoodCounts, "no frame found in @: it looks like a KISS file"},
        // Random bytes hold FEND bytes and are no text: what KISS files look like.
        {"TextRandomBytes", InputKind::TextDump, file([] { return randomBytes(256 * 1024, 11); }), kGoodCounts,
         "no frame found in @: it looks like a KISS file"},
        {"TextTenMegabyteLines", InputKind::TextDump,
         file([tenMB] { return std::string(tenMB, 'x') + "\n" + goodText() + std::string(tenMB, 'y'); }),
         {4, 4, 4, 4, 4}, ""},
        {"TextTenMegabyteHexLine", InputKind::TextDump, file([tenMB] { return goodTextWithLongFirstHexLine(tenMB); }),
         {4, 4, 4, 4, 4}, ""},
        {"TextBlockThatNeverEnds", InputKind::TextDump,
         file([] { return dumpBlock(16 * 200000, kObdhByte, false); }), kGoodCounts,
         "no frame found in @: it looks like a text dump"},
        {"TextBlockLongerThanTheBuffer", InputKind::TextDump,
         file([] { return dumpBlock(640, kObdhByte, true); }), {2, 2, 3, 2, 2},
         "1 dump was cut at the end of the 513-byte frame buffer"},
        {"TextBinaryBytes", InputKind::TextDump, file(goodTextWithBinaryBytes), {4, 4, 4, 4, 4}, ""},
        {"TextFolder", InputKind::TextDump, folder, kGoodCounts, "could not be read: it is a folder, not a file"},
        {"TextMissing", InputKind::TextDump, nothing, kGoodCounts, "could not be read: No such file or directory"},
        {"TextVanishesBeforeItsTurn", InputKind::TextDump, file(goodText), kGoodCounts,
         "could not be read: No such file or directory", true},
    };
}

// The good file read alone into a fresh store, as the reference.
struct Reference {
    orvek::TelemetryStore store;
    orvek::OpenState state{store};
    orvek::TextFrameLog log;
};

class WindowBadInputTest : public orvek::test::ScriptedWindowTest<::testing::TestWithParam<BadInput>> {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        // Every line stays in Text5, so that the good file's lines can be
        // checked whole however many the bad input adds after them.
        window->parameterTabs().frameLogView()->setScrollBack(std::numeric_limits<int>::max());
    }

    QLineEdit* status() const { return child<QLineEdit>(window.get(), "Text4"); }
    QString frameLog() const { return orvek::test::plainText(child<orvek::ui::FrameLogText>(window.get(), "Text5")); }

    // Reads the good file alone into ref.
    // The summary's line for frames of the file that are not AX.25 UI
    // frames, as a read of that file alone counts them; none when all are.
    static QStringList notUiLines(InputKind kind, const QString& path) {
        const auto store = std::make_unique<orvek::TelemetryStore>();
        orvek::OpenState state(*store);
        orvek::NullFrameLog log;
        const std::string line = orvek::readInputFile(state, orvek::resolveInput({path.toStdString(), kind}), log).notUiFramesLine();
        return line.empty() ? QStringList() : QStringList{QString::fromStdString(line)};
    }

    void readReference(InputKind kind, const QString& goodPath) {
        orvek::readInputFile(ref.state, orvek::resolveInput({goodPath.toStdString(), kind}), ref.log);
    }

    // The good file's records, the value boxes, the record indicator and the
    // frame log after a command that read the good file first.
    void expectGoodFileKept() {
        const orvek::TelemetryStore& store = window->store();
        for (const orvek::FrameType type : orvek::kAllFrameTypes) {
            ASSERT_GE(store.count(type), ref.store.count(type)) << orvek::typeNumber(type);
            for (int n = 1; n <= ref.store.count(type); ++n) {
                for (std::size_t s = 0; s < orvek::kSlotCount; ++s) {
                    const double got = store.record(type, n).values[s];
                    const double want = ref.store.record(type, n).values[s];
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << orvek::typeNumber(type) << " " << n << " slot " << s;
                }
                EXPECT_EQ(store.record(type, n).timestamp, ref.store.record(type, n).timestamp) << orvek::typeNumber(type) << " " << n;
                EXPECT_EQ(store.record(type, n).link, ref.store.record(type, n).link) << orvek::typeNumber(type) << " " << n;
            }
        }
        // The reader's last step: slot 5 (OBDH) and the record at the browse position.
        EXPECT_EQ(window->browser().selectedSlot(), 5);
        const int n = window->browser().scrollBar()->value();
        EXPECT_EQ(n, 1);
        EXPECT_EQ(window->browser().recordIndicator()->text(), QStringLiteral("#1 / %1").arg(store.count(orvek::FrameType::Obdh)));
        for (int s = 0; s < orvek::kSlotCount; ++s) {
            if (s == orvek::kUnusedSlot) continue;
            const std::string expected = orvek::valueText(store.record(orvek::typeOfSlot(s).value(), n).values[static_cast<std::size_t>(s)], ".");
            // The whole value text; the box itself may show it rounded to fit.
            EXPECT_EQ(window->parameterTabs().valueBox(s)->toolTip(), QString::fromStdString(expected)) << s;
        }
        // The frame log begins with the good file's lines, whole.
        std::string refLog = ref.log.text;
        std::erase(refLog, '\r');
        if (!refLog.empty()) refLog.pop_back();  // the window's text has no line end after its last line
        const QString log = frameLog();
        EXPECT_TRUE(log.startsWith(QString::fromLatin1(refLog.data(), static_cast<qsizetype>(refLog.size()))));
    }

    Reference ref;
};

QStringList summaryOf(const Counts& c) {
    QStringList lines;
    for (int type = 1; type <= 7; ++type)
        lines << QStringLiteral("type %1: %2").arg(type).arg(type <= orvek::kTypeCount ? c[type - 1] : 0);
    return lines;
}

QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

TEST_P(WindowBadInputTest, CommandFinishesKeepsTheGoodFileAndNamesWhatWasLost) {
    const BadInput& c = GetParam();
    const bool text = c.kind == InputKind::TextDump;
    const QString ext = text ? ".txt" : ".kss";
    const QString good = path("a-good" + ext);
    const QString bad = path(QStringLiteral("b-%1").arg(c.name) + ext);
    writeFile(good, text ? goodText() : goodKiss());
    c.make(bad);
    readReference(c.kind, good);
    ASSERT_EQ(ref.store.count(orvek::FrameType::General), 2);
    const QStringList notUi = c.vanishes ? QStringList() : notUiLines(c.kind, bad);

    // The dialog lists both; a vanishing file is there while it is listed and
    // gone when the command shows its path in the status box, just before reading it.
    nextChoice = {{bad, good}, false};
    bool existedAtDialog = false;
    services->onChooseFiles = [&](InputKind kind) {
        dialogKinds.push_back(kind);
        existedAtDialog = QFile::exists(bad);
        return nextChoice;
    };
    int removed = 0;
    if (c.vanishes)
        QObject::connect(status(), &QLineEdit::textChanged, status(), [&](const QString& s) {
            if (s.startsWith(bad) && QFile::remove(bad)) ++removed;
        });
    if (text) window->openCommands().openTextFiles();
    else window->openCommands().openKissFiles();

    ASSERT_EQ(dialogKinds.size(), 1u);
    EXPECT_EQ(dialogKinds[0], c.kind);
    if (c.vanishes) {
        EXPECT_TRUE(existedAtDialog);
        EXPECT_EQ(removed, 1);
    }
    EXPECT_FALSE(window->openCommands().busy());

    // The summary lines of the command, and the counts behind them.
    EXPECT_EQ(items(summary()), summaryOf(c.counts) + notUi);
    for (const orvek::FrameType type : orvek::kAllFrameTypes) EXPECT_EQ(window->store().count(type), c.counts[orvek::typeIndex(type)]) << orvek::typeNumber(type);

    // One message after the command when something was lost, none otherwise.
    if (*c.problem == '\0') {
        EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "ORVEK Telemetry Decoder");
        EXPECT_EQ(messages[0].summaryLinesBefore, 7 + notUi.size());
        // A problem with '@' is the whole line, '@' standing for the path.
        const QString problem = QString::fromUtf8(c.problem);
        const QString line = problem.contains('@') ? QString(problem).replace('@', bad) : bad + ": " + problem;
        EXPECT_EQ(messages[0].text, "Not everything could be read:\n\n" + line);
    }

    // The status box keeps the last file read: the bad one, unless it could
    // not be read at all.
    const std::string problem = c.problem;
    const bool badRead = problem.find("could not be read") == std::string::npos &&
                         problem.find("not a recognised telemetry file") == std::string::npos;
    EXPECT_EQ(status()->text(), badRead ? bad + "   (file 2 of 2)" : good + "   (file 1 of 2)");
    EXPECT_EQ(items(child<QListWidget>(window.get(), "List3")), QStringList({good, bad}));
    if (std::string(c.name).find("Missing") != std::string::npos) {
        EXPECT_FALSE(QFile::exists(bad));  // not created by the read
    }

    expectGoodFileKept();
    // No temporary or other file appears beside the inputs.
    QStringList expected{"a-good" + ext};
    if (!c.vanishes && QFile::exists(bad)) expected << QFileInfo(bad).fileName();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              expected);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, WindowBadInputTest, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Random bytes read as a KISS file: FENDs fall anywhere, so pieces of every
// length and stray data frames are read. The good file before them stays.
TEST_F(WindowBadInputTest, RandomBytesAsKissKeepTheGoodFileAndReportTheSkippedPieces) {
    const QString good = path("a-good.kss");
    const QString bad = path("b-random.kss");
    writeFile(good, goodKiss());
    writeFile(bad, randomBytes(256 * 1024, 5));
    readReference(InputKind::Kiss, good);
    nextChoice = {{good, bad}, false};
    window->openCommands().openKissFiles();

    const orvek::TelemetryStore& store = window->store();
    Counts counts{};
    for (const orvek::FrameType type : orvek::kAllFrameTypes) counts[orvek::typeIndex(type)] = store.count(type);
    // Random bytes between FENDs are no AX.25 UI frames: the summary says
    // how many of the file's frames are not, after the counts.
    const QStringList notUi = notUiLines(InputKind::Kiss, bad);
    ASSERT_EQ(notUi.size(), 1);
    EXPECT_TRUE(notUi[0].startsWith(bad + ": ")) << notUi[0].toStdString();
    EXPECT_TRUE(notUi[0].contains(" frames are not AX.25 UI frames")) << notUi[0].toStdString();
    EXPECT_EQ(items(summary()), summaryOf(counts) + notUi);
    // About one piece in eight is longer than 513 bytes: they are skipped and named.
    ASSERT_EQ(messages.size(), 1u);
    const QStringList lines = messages[0].text.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(bad + ": ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" frames were skipped: longer than the 513-byte frame buffer")) << lines[2].toStdString();
    for (const QString& l : lines.mid(2)) EXPECT_TRUE(l.startsWith(bad + ": ")) << l.toStdString();
    EXPECT_EQ(status()->text(), bad + "   (file 2 of 2)");
    expectGoodFileKept();
}

// A dump block of 10 MB that does end: the reader keeps the first megabyte of
// its hex text, which goes to the frame log (twice, as every block does); the
// dump is reported as cut, and the window takes it without stalling.
TEST_F(WindowBadInputTest, TenMegabyteBlockIsCutAndReported) {
    const QString good = path("a-good.txt");
    const QString bad = path("b-huge-block.txt");
    writeFile(good, goodText());
    writeFile(bad, dumpBlock(16 * 200000, kObdhByte, true));
    readReference(InputKind::TextDump, good);
    nextChoice = {{good, bad}, false};
    window->openCommands().openTextFiles();

    // The block is one frame, and not an AX.25 UI frame.
    EXPECT_EQ(items(summary()), summaryOf({2, 2, 3, 2, 2}) + notUiLines(InputKind::TextDump, bad));
    EXPECT_EQ(items(summary()).size(), 8);
    const QString log = frameLog();
    const QStringList lines = log.split('\n');
    ASSERT_EQ(lines.size(), 20 + 2);
    // The block's cleaned text: of its 3.2 million bytes (6.4 million hex
    // digits) the reader keeps the first 1,048,576 digits, and says the dump was cut.
    for (int i : {20, 21}) {
        const qsizetype at = lines[i].indexOf(" | 11");
        ASSERT_GT(at, 0) << lines[i].left(80).toStdString();
        EXPECT_EQ(lines[i].mid(at + 3, 40), QString(34, '1') + "05" + QString(4, '1'));
        EXPECT_EQ(lines[i].size() - at - 3, 1048576);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Not everything could be read:\n\n" + bad + ": 1 dump was cut at the end of the 513-byte frame buffer");
    EXPECT_EQ(status()->text(), bad + "   (file 2 of 2)");
    expectGoodFileKept();
}

// 200 MB of random bytes as a KISS file after the good one. Besides the
// records, the frame log takes a line for every piece that fits the frame
// buffer (about 270 MB of text), so the window needs several times the file's
// size. Left out of the sanitized build, where it would take minutes.
TEST_F(WindowBadInputTest, TwoHundredMegabytesOfRandomBytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow with AddressSanitizer";
#else
    const QString good = path("a-good.kss");
    const QString bad = path("b-random-200mb.kss");
    writeFile(good, goodKiss());
    constexpr std::size_t kSize = 200u << 20;
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::mt19937 gen(200);
        std::vector<std::uint32_t> chunk(1 << 20);
        for (std::size_t written = 0; written < kSize; written += chunk.size() * 4) {
            for (std::uint32_t& w : chunk) w = gen();
            ASSERT_EQ(f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<qint64>(chunk.size() * 4)),
                      static_cast<qint64>(chunk.size() * 4));
        }
    }
    readReference(InputKind::Kiss, good);
    nextChoice = {{bad, good}, false};
    window->openCommands().openKissFiles();

    // Every history fills up; what does not fit is named, file by file and type by type.
    for (const orvek::FrameType type : orvek::kAllFrameTypes) EXPECT_EQ(window->store().count(type), 1000) << orvek::typeNumber(type);
    EXPECT_EQ(items(summary()), summaryOf({1000, 1000, 1000, 1000, 1000}) + notUiLines(InputKind::Kiss, bad));
    ASSERT_EQ(messages.size(), 1u);
    const QStringList lines = messages[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2 + 1 + orvek::kTypeCount);
    EXPECT_TRUE(lines[2].endsWith(" frames were skipped: longer than the 513-byte frame buffer")) << lines[2].toStdString();
    for (int type = 1; type <= orvek::kTypeCount; ++type)
        EXPECT_TRUE(lines[2 + type].contains(QStringLiteral(" of type %1 (").arg(type)) &&
                    lines[2 + type].endsWith(" not stored: its history already holds 1000 records"))
            << lines[2 + type].toStdString();
    for (const QString& l : lines.mid(2)) EXPECT_TRUE(l.startsWith(bad + ": ")) << l.toStdString();
    EXPECT_EQ(status()->text(), bad + "   (file 2 of 2)");
    expectGoodFileKept();
#endif
}

}  // namespace
