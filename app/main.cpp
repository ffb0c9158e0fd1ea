// orvek-telemetry-decoder: the window. Start-up puts the catalogue on the
// controls, reads conf.ini, shows the window centred and opens the files
// named on the command line as one open command, or, with
// --connect HOST:PORT, starts a live session with that KISS server.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <algorithm>

#include "core/value_text.h"
#include "input/open_command.h"
#include "live/live_session.h"
#include "ui/live_commands.h"
#include "ui/forward_commands.h"
#include "ui/main_window.h"
#include "orvek_version.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace {

constexpr char kUsage[] =
    "usage: orvek-telemetry-decoder [--help] [--version] [--connect HOST:PORT] [--] [FILE...]\n"
    "\n"
    "Opens the ORVEK Telemetry Decoder window. The FILEs are read at start as\n"
    "one open command, each told by its content: KISS file, gr-satellites text\n"
    "dump, SatNOGS DB export or API file, folder of SatNOGS demoddata files.\n"
    "\n"
    "  --connect HOST:PORT  start a live session with that KISS TCP server\n"
    "  --limits FILE  check the values against the limits in FILE instead of\n"
    "               $XDG_CONFIG_HOME/orvek-telemetry-decoder/limits.txt\n"
    "  --           every argument after it is a FILE, even one beginning with \"-\"\n"
    "  --help       print this text\n"
    "  --version    print the version and its date\n";

// --help and --version are answered before the application is made, so
// they work without a display. Options stop at "--".
int answerInfoOption(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvek-telemetry-decoder %s (%s)\n", orvek::kVersion, orvek::kVersionDate);
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const int status = answerInfoOption(argc, argv); status >= 0) return status;
    // Qt sees only the arguments before "--": after it every argument is a
    // file, also one whose name begins with "-" (Qt would take "-platform"
    // or "-style" as its own).
    int qtArgc = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            qtArgc = i;
            break;
        }
    std::vector<std::string> filesAfterDashes(argv + std::min(qtArgc + 1, argc), argv + argc);
    QApplication app(qtArgc, argv);
    // Value texts use the decimal separator of the user's locale.
    std::setlocale(LC_ALL, "");
    const std::string separator = orvek::localeDecimalSeparator();
    // Everything else the program writes stays in the C conventions.
    std::setlocale(LC_NUMERIC, "C");

    orvek::ui::MainWindow window(separator);
    window.loadSettings();
    // Forwarding goes on as it was left; the queue of an earlier run is sent.
    window.forwardCommands().applyRemembered();
    window.placeOnScreen();
    window.show();

    // File names are taken as the system's bytes, not through QString, so
    // that a name that is not valid UTF-8 still opens. QApplication has
    // taken its own options out of argv and qtArgc.
    std::vector<std::string> files;
    std::optional<orvek::HostPort> server;
    QString limitsFile;  // empty: the user's default file
    for (int i = 1; i < qtArgc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limits" || arg.rfind("--limits=", 0) == 0) {
            const QString value = QString::fromLocal8Bit(arg == "--limits" ? (i + 1 < qtArgc ? argv[++i] : "") : argv[i] + 9);
            if (value.isEmpty()) {
                QMessageBox::warning(&window, QString::fromLatin1(orvek::ui::kApplicationTitle),
                                     QStringLiteral("--limits takes the name of a limits file"));
                return 2;
            }
            limitsFile = value;
            continue;
        }
        if (arg == "--connect" || arg.rfind("--connect=", 0) == 0) {
            const QString value = QString::fromLocal8Bit(arg == "--connect" ? (i + 1 < qtArgc ? argv[++i] : "") : argv[i] + 10);
            server = orvek::parseHostPort(value);
            if (!server) {
                QMessageBox::warning(&window, QString::fromLatin1(orvek::ui::kApplicationTitle),
                                     QStringLiteral("--connect takes HOST:PORT, not \"%1\"").arg(value));
                return 2;
            }
            continue;
        }
        files.push_back(arg);
    }
    // A limits file with errors is reported and not used; the window runs on.
    window.loadLimits(limitsFile);
    files.insert(files.end(), filesAfterDashes.begin(), filesAfterDashes.end());
    // Made absolute without cleaning "..": "link/../pass.kss" names the file the system finds there.
    for (std::string& f : files) f = orvek::absoluteInputPath(f == "-" ? std::string("./-") : f);
    if (!files.empty()) QTimer::singleShot(0, &window, [&window, files] { window.openLocalFiles(files); });
    if (server)
        QTimer::singleShot(0, &window, [&window, server] {
            orvek::ui::ServerChoice choice = window.liveCommands().rememberedChoice();
            choice.server = *server;
            choice.servers.clear();  // that server alone
            window.liveCommands().start(choice);
        });
    return app.exec();
}
