/*
 * Connects the command line's forwarding request to a Forwarder running under Qt. start turns the
 * request into ForwardOptions, checks the station settings, connects the forwarder's messages and
 * starts it. sink then hands the forwarder to the decoder. finish drains the queue in a local
 * event loop and reports the counts. start must come first; finish returns 1 when start left no
 * forwarder.
 */
#include "cli/forward_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>

#include "live/forwarder.h"

namespace orvek::cli {

CliForwarding::CliForwarding() = default;
// Resets the forwarder before the application it runs under.
CliForwarding::~CliForwarding() {
    forwarder_.reset();
    app_.reset();
}

int CliForwarding::start(int argc, char** argv, const ForwardRequest& request, std::string& usageWhy,
                         const std::function<void(const std::string&)>& message) {
    // An application is made only when none exists; one made elsewhere is used and is not owned
    // here.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);
    ForwardOptions options;
    options.station.callsign = QString::fromLocal8Bit(request.callsign.c_str());
    options.station.latitude = request.latitude.value_or(0);
    options.station.longitude = request.longitude.value_or(0);
    options.station.noradId = request.noradId;
    if (!request.url.empty()) options.station.url = QString::fromLocal8Bit(request.url.c_str());
    options.queuePath = QFile::decodeName(request.queue.c_str());
    options.dryRunPath = QFile::decodeName(request.dryRun.c_str());
    if (const QString why = forwardSettingsProblem(options.station); !why.isEmpty()) {
        usageWhy = why.toStdString();
        return 2;
    }
    forwarder_ = std::make_unique<Forwarder>();
    // Any problem signal marks the run failed, so finish returns 1 even if every frame was
    // accepted.
    QObject::connect(forwarder_.get(), &Forwarder::problem, [this, message](const QString& text) {
        message(text.toStdString());
        failed_ = true;
    });
    QObject::connect(forwarder_.get(), &Forwarder::notice, [message](const QString& text) { message(text.toStdString()); });
    QString why;
    if (!forwarder_->start(options, why)) {
        message(why.toStdString());
        forwarder_.reset();
        return 1;
    }
    if (!forwarder_->dryRun() && forwarder_->queued() > 0)
        message("forwarding: " + std::to_string(forwarder_->queued()) + " frames left in the queue by an earlier run, sent first");
    return 0;
}

FrameSink* CliForwarding::sink() { return forwarder_.get(); }

int CliForwarding::finish(int maxMs, const std::function<void(const std::string&)>& message) {
    if (!forwarder_) return 1;
    // Waiting is worthwhile only while the forwarder runs and has frames queued or one in flight.
    // A forwarder that reports waiting ends the wait and leaves the rest in the queue.
    const auto sending = [&] {
        return forwarder_->running() && (forwarder_->queued() > 0 || forwarder_->inFlight()) && !forwarder_->waiting();
    };
    if (sending()) {
        QEventLoop loop;
        // Each status change checks the condition again; the loop quits the first time it no
        // longer holds.
        QObject::connect(forwarder_.get(), &Forwarder::statusChanged, &loop, [&] {
            if (!sending()) loop.quit();
        });
        // With maxMs 0 no timer is set, and only a status change ends the loop.
        if (maxMs > 0) QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An answer on its way is waited for a little: lost, its frame would be sent twice.
    forwarder_->stop(5000);
    message(forwarder_->statusText().toStdString());
    if (!forwarder_->dryRun() && forwarder_->queued() > 0)
        message("forwarding: " + std::to_string(forwarder_->queued()) +
                " frames wait in the queue for the next run with --forward");
    // Refused frames, or a problem signalled at any time during the run, make the result 1.
    return failed_ || forwarder_->refused() > 0 ? 1 : 0;
}

}  // namespace orvek::cli
