// orvek-telemetry-decoder run as a separate program: --help and --version
// answer without a display and without opening a window; files named on the
// command line still start the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "process.h"

extern char** environ;

namespace {

using orvek::test::ProcessResult;
using orvek::test::RunOptions;

// Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM the program could not
// open a window: making the application would fail.
RunOptions withoutDisplay() {
    RunOptions options;
    options.env.clear();
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") options.env.push_back(entry);
    }
    return options;
}

// The same with the offscreen platform, where the window can open.
RunOptions offscreen() {
    RunOptions options = withoutDisplay();
    options.env.push_back("QT_QPA_PLATFORM=offscreen");
    return options;
}

ProcessResult runWindowProgram(const QStringList& args) {
    std::vector<std::string> argv{ORVEK_WINDOW_BINARY};
    for (const QString& a : args) argv.push_back(a.toStdString());
    RunOptions options = withoutDisplay();
    options.timeLimitSeconds = 20;
    return orvek::test::runProcess(argv, options);
}

const QString kVersionLine = QStringLiteral("orvek-telemetry-decoder " ORVEK_PROJECT_VERSION " (" ORVEK_PROJECT_DATE ")\n");

TEST(WindowProgramOptions, HelpAndVersionNeedNoDisplay) {
    const QString sample = QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss");
    struct Case {
        QStringList args;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{sample, "--help"}, true},
        {{"--version"}, false},
        {{"--version", sample}, false},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runWindowProgram(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        const QString out = QString::fromStdString(r.out);
        if (c.help) {
            EXPECT_TRUE(out.startsWith("usage: orvek-telemetry-decoder [--help] [--version] [--connect HOST:PORT] [--] [FILE...]\n")) << r.out;
            EXPECT_TRUE(out.contains("--version")) << r.out;
            EXPECT_TRUE(out.contains("--limits FILE")) << r.out;
        } else {
            EXPECT_EQ(out, kVersionLine);
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^orvek-telemetry-decoder \d+\.\d+(\.\d+)? \(\d{4}-\d{2}-\d{2}\)\n$)"))
                            .match(out)
                            .hasMatch())
                << r.out;
        }
    }
}

// A file named on the command line opens in the window, which then keeps
// running until it is closed.
// After "--" names that Qt would take as its options are files: "-platform"
// followed by a file name would otherwise ask Qt for a platform of that name.
TEST(WindowProgramOptions, ArgumentsAfterDashesAreFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray kiss = [] {
        QFile f(QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(kiss.isEmpty());
    for (const char* name : {"-platform", "b.kss"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kiss);
    }
    RunOptions options = offscreen();
    options.workingDir = dir.path().toStdString();
    orvek::test::StartedProcess p({ORVEK_WINDOW_BINARY, "--", "-platform", "b.kss"}, options);
    const auto ended = p.wait(3000);
    EXPECT_FALSE(ended) << "exited with " << ended->exitCode << ": " << ended->err;
    EXPECT_TRUE(p.running());
}

TEST(WindowProgramOptions, FileArgumentStartsTheWindow) {
    orvek::test::StartedProcess p({ORVEK_WINDOW_BINARY, ORVEK_TEST_DATA "/grsat-kiss-out.kss"}, offscreen());
    const auto ended = p.wait(3000);
    EXPECT_FALSE(ended) << "exited with " << ended->exitCode << ": " << ended->err;
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.takeOut(), "");
}

}  // namespace
