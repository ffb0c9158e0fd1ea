// The window reading a file, measured from inside its own process (the
// offscreen platform unless QT_QPA_PLATFORM says otherwise):
//   show FILE      the time of the open command on FILE until its records are
//                  on screen, and the peak resident memory it added to what
//                  the window held after start-up;
//   reopen FILE N  resident memory after each of N+1 open commands on FILE;
//   timer FILE     the worst delay of a 10 ms timer while FILE is read;
//   run PROGRAM [ARG...]
//                  runs another program (orvek-decode) and gives its wall
//                  clock and CPU time and its peak resident memory, from
//                  the kernel's account of the finished child (wait4).
// Times are given as wall clock and as the CPU time of the process (all its
// threads), which moves less when other work shares the machine.
// bench/scripts/window-read-bench.sh runs them beside orvek-decode on the same files
// and prints the ratios.
// Usage: orvek-window-read-bench show|reopen|timer FILE [N]
//        orvek-window-read-bench run PROGRAM [ARG...]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// CPU time of the whole process so far, in ms.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Runs argv[0] with its output thrown away; prints its wall clock, CPU time
// (user + system) and peak resident memory. Its exit status is not judged
// (orvek-decode exits with 1 when a history was full).
int runChild(char** argv) {
    const double start = wallMs();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    const double wall = wallMs() - start;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        return 2;
    }
    std::printf("wall_ms %.1f\ncpu_ms %.1f\npeak_kib %ld\n", wall, ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss);
    return 0;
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
    if (std::string(argv[1]) == "run") return runChild(argv + 2);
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
        const double cpuStart = cpuMs();
        const double wallStart = wallMs();
        window.openFiles({file});
        const double commandMs = wallMs() - wallStart;
        settle();  // the records painted
        std::printf("show_ms %.1f\nshow_cpu_ms %.1f\ncommand_ms %.1f\nstart_kib %ld\npeak_above_start_kib %ld\n",
                    wallMs() - wallStart, cpuMs() - cpuStart, commandMs, startKiB, statusKiB("VmHWM") - startKiB);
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
