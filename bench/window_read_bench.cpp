// The window reading a file, measured from inside its own process (the
// offscreen platform unless QT_QPA_PLATFORM says otherwise):
//   show FILE      the time of the open command on FILE until its records are
//                  on screen, and the peak resident memory it added to what
//                  the window held after start-up;
//   reopen FILE N  resident memory after each of N+1 open commands on FILE;
//   timer FILE     the worst delay of a 10 ms timer while FILE is read.
// tools/window-read-bench.sh runs them beside orvek-decode on the same files
// and prints the ratios.
// Usage: orvek-window-read-bench show|reopen|timer FILE [N]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ui/main_window.h"
#include "ui/window_services.h"

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// From here on VmHWM counts the peak from the present resident size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The message after a command that lost data (the pass holds more records
// than a history keeps) goes to standard error instead of a modal box.
class QuietServices : public orvek::ui::WindowServices {
public:
    void showMessage(orvek::ui::MessageKind, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text.section(QLatin1Char('\n'), 0, 2)));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvek-window-read-bench show|reopen|timer FILE [N]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);

    orvek::ui::MainWindow window(".", std::make_unique<QuietServices>());
    window.show();
    settle();
    const long startKiB = statusKiB("VmRSS");

    if (mode == "show") {
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        window.openFiles({file});
        settle();  // the records painted
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("show_ms %.1f\nstart_kib %ld\npeak_above_start_kib %ld\n", ms, startKiB,
                    statusKiB("VmHWM") - startKiB);
        return 0;
    }
    if (mode == "reopen") {
        const int reopens = argc > 3 ? std::atoi(argv[3]) : 5;
        for (int i = 0; i <= reopens; ++i) {
            window.openFiles({file});
            settle();
            std::printf("open %d rss_kib %ld\n", i + 1, statusKiB("VmRSS"));
        }
        return 0;
    }
    if (mode == "timer") {
        QTimer timer;
        QElapsedTimer since;
        qint64 worst = 0;
        long ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            worst = std::max(worst, since.nsecsElapsed());
            since.restart();
            ++ticks;
        });
        timer.start(10);
        since.start();
        QElapsedTimer clock;
        clock.start();
        window.openFiles({file});
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, since.nsecsElapsed());  // up to the command's end
        std::printf("read_ms %.1f\nticks %ld\nworst_timer_gap_ms %.1f\n", ms, ticks, static_cast<double>(worst) / 1e6);
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
