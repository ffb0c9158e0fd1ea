// "Connect to KISS Server…" and "Disconnect" of the "File" menu: a live
// session started like an open command (counts 0, value boxes emptied, the
// capture file as the current input path), new records shown as they arrive
// with the screen refreshed at most every 40 ms, and the summary lines when
// the session ends.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "live/live_session.h"
#include "ui/open_commands.h"

namespace orvek::ui {

// What the dialog asks for.
struct ServerChoice {
    HostPort server;
    QString captureFolder;  // empty for the default folder
};

// The two peers the dialog offers.
struct ServerPreset {
    const char* name;
    const char* host;
    quint16 port;
};
inline constexpr ServerPreset kServerPresets[] = {
    {"ground-station decoder", "127.0.0.1", 8100},
    {"software TNC", "127.0.0.1", 8001},
};

class LiveCommands : public QObject {
    Q_OBJECT
public:
    explicit LiveCommands(const OpenTargets& targets, QObject* parent = nullptr);
    ~LiveCommands() override;

    // "Connect to KISS Server…": the dialog, then the session.
    void connectToServer();
    // Starts a session with the server (ending a running one first).
    void start(const ServerChoice& choice);
    // "Disconnect": ends the session and appends the summary lines. Nothing
    // happens when no session runs.
    void disconnectFromServer();

    bool running() const { return running_; }
    LiveSession& session() { return *session_; }
    // Refreshes the screen now with what has arrived.
    void refreshNow();

    // The last choice, remembered between runs (QSettings).
    ServerChoice rememberedChoice() const;
    void remember(const ServerChoice& choice) const;
    // The settings file; empty for the user's own (QSettings' default place).
    QString settingsFile;

    // The dialog; by default a modal ServerDialog. nullopt when cancelled.
    std::function<std::optional<ServerChoice>(const ServerChoice& last)> chooseServer;
    // The message after a session that lost something; by default a warning box.
    std::function<void(const QString& title, const QString& text)> showMessage;

    // The shortest time between two screen refreshes: a burst is shown 25
    // times a second; at a steady 20 frames a second each frame is shown as
    // it arrives.
    static constexpr int kRefreshIntervalMs = 40;

signals:
    void runningChanged(bool running);
    // After each screen refresh.
    void refreshed();

private:
    class PendingLog;
    void frameArrived();
    void showStatus();

    OpenTargets t_;
    std::unique_ptr<PendingLog> log_;
    std::unique_ptr<LiveSession> session_;
    bool running_ = false;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
    std::array<int, kTypeCount> shownCounts_{};  // the counts at the last refresh
};

}  // namespace orvek::ui
