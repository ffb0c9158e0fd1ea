// "Forwarding to SatNOGS DB…" of the "File" menu: the station's settings
// (remembered), forwarding on or off, frames read from files too or not, and
// a dry run that writes the requests to a file instead of sending them. The
// forwarder sees the frames of live sessions (and of open commands when
// asked) as a frame sink of the decoder; its counts and last answer go to the
// status box.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "live/forwarder.h"
#include "ui/window_services.h"

class QWidget;

namespace orvek::ui {

struct ForwardChoice {
    ForwardSettings station;
    bool enabled = false;  // forward the frames of live sessions
    bool files = false;    // and those read from files (recordings with true receive times)
    bool dryRun = false;   // write the requests to dryRunPath() instead of sending
};

// The dialog, offered the last choice; nullopt when cancelled. Turning
// forwarding on (or a dry run) is refused in the dialog, with the reason,
// while the settings are incomplete.
std::optional<ForwardChoice> runForwardDialog(QWidget* parent, const ForwardChoice& last);

class ForwardCommands : public QObject {
    Q_OBJECT
public:
    ForwardCommands(FrameSinks& sinks, WindowServices& services, QObject* parent = nullptr);
    ~ForwardCommands() override;

    // The menu command: the dialog (chooser), then apply.
    void configure();
    // Starts or stops forwarding as the choice says and remembers it. A
    // forwarder that cannot start (its queue is in use) is said in a message.
    void apply(const ForwardChoice& choice);
    // Restarts forwarding as it was left (at the window's start).
    void applyRemembered() { apply(rememberedChoice()); }

    // Frames of a live session go to the forwarder while it runs; those of
    // an open command only when the choice says so.
    void liveSessionRunning(bool running);
    void openCommandRunning(bool running);

    Forwarder& forwarder() { return *forwarder_; }
    const ForwardChoice& choice() const { return choice_; }

    ForwardChoice rememberedChoice() const;
    void remember(const ForwardChoice& choice) const;
    // The settings file; empty for the user's own (QSettings' default place).
    QString settingsFile;
    // The queue; empty for Forwarder::defaultQueuePath(). For the tests.
    QString queuePath;
    // The dialog; tests put a stand-in here.
    std::function<std::optional<ForwardChoice>(const ForwardChoice&)> chooser;

    // "forward-dry-run.txt" in programDataFolder(): $XDG_DATA_HOME/orvek-telemetry-decoder/forward-dry-run.txt
    static QString dryRunPath();

signals:
    // The status text of forwarding; empty while it is off.
    void statusChanged(const QString& text);

private:
    void attach(bool on);
    FrameSinks& sinks_;
    WindowServices& services_;
    std::unique_ptr<Forwarder> forwarder_;
    ForwardChoice choice_;
    bool live_ = false;
    bool reading_ = false;
};

}  // namespace orvek::ui
