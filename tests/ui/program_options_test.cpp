// orvek-telemetry-decoder run as a separate program: --help and --version
// answer without a display and without opening a window; files named on the
// command line still start the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM the program could not
// open a window: making the application would fail.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    return env;
}

ProgramRun runWindowProgram(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(QStringLiteral(ORVEK_WINDOW_BINARY), args);
    ProgramRun r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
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
        const ProgramRun r = runWindowProgram(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, QString());
        if (c.help) {
            EXPECT_TRUE(r.out.startsWith("usage: orvek-telemetry-decoder [--help] [--version] [--connect HOST:PORT] [--] [FILE...]\n")) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("--version")) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("--limits FILE")) << r.out.toStdString();
        } else {
            EXPECT_EQ(r.out, kVersionLine);
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^orvek-telemetry-decoder \d+\.\d+(\.\d+)? \(\d{4}-\d{2}-\d{2}\)\n$)"))
                            .match(r.out)
                            .hasMatch())
                << r.out.toStdString();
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
    QProcess p;
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ORVEK_WINDOW_BINARY), {"--", "-platform", "b.kss"});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_FALSE(p.waitForFinished(3000)) << "exited with " << p.exitCode() << ": "
                                          << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
}

TEST(WindowProgramOptions, FileArgumentStartsTheWindow) {
    QProcess p;
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVEK_WINDOW_BINARY), {QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss")});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_FALSE(p.waitForFinished(3000)) << "exited with " << p.exitCode() << ": "
                                          << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    p.kill();
    p.waitForFinished();
}

}  // namespace
