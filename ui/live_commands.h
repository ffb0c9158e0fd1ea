// "Connect to KISS Server…" and "Disconnect" of the "File" menu: a live
// session started like an open command (counts 0, value boxes emptied, the
// capture file as the current input path), new records shown as they arrive
// with the screen refreshed at most every 40 ms, and the summary lines when
// the session ends.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "input/open_command.h"
#include "live/live_session.h"
#include "ui/window_services.h"

class QWidget;

namespace orvek::ui {

// The count of each type, type 1 first.
using TypeCounts = std::array<int, kTypeCount>;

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

// The list of servers (added, removed, ticked to be connected) and the
// capture folder, with the two peers as presets; nullopt when cancelled or
// no server is ticked.
std::optional<ServerChoice> runServerDialog(QWidget* parent, const ServerChoice& last);

class LiveCommands : public QObject {
    Q_OBJECT
public:
    // The dialog and the message come from services.
    LiveCommands(OpenState& state, WindowServices& services, QObject* parent = nullptr);
    ~LiveCommands() override;

    // "Connect to KISS Server…": the dialog, then the session.
    void connectToServer();
    // Starts a session with the server (ending a running one first).
    void start(const ServerChoice& choice);
    // "Disconnect": ends the session and appends the summary lines. Nothing
    // happens when no session runs.
    void disconnectFromServer();

    bool running() const { return running_; }
    // The server of the session started last (the first of several).
    const HostPort& server() const { return server_; }
    // Its servers.
    const std::vector<HostPort>& servers() const { return servers_; }
    LiveSession& session() { return *session_; }
    // Refreshes the screen now with what has arrived.
    void refreshNow();

    // The last choice, remembered between runs (QSettings).
    ServerChoice rememberedChoice() const;
    void remember(const ServerChoice& choice) const;
    // The settings file; empty for the user's own (QSettings' default place).
    QString settingsFile;

    // The shortest time between two screen refreshes: a burst is shown 25
    // times a second; at a steady 20 frames a second each frame is shown as
    // it arrives.
    static constexpr int kRefreshIntervalMs = 40;

signals:
    // A session starts as an open command does: catalogue and empty value
    // boxes first, then the capture file as the file list, then the selection
    // shown again.
    void sessionStarting();
    void inputFilesChanged(const QStringList& paths);
    void sessionStarted();
    void statusChanged(const QString& text, const QString& toolTip);
    // lineCount lines joined by '\n'; none dropped before them.
    void frameLogArrived(const QString& lines, qsizetype lineCount, quint64 droppedBefore);
    // New records are in the store; shownBefore holds the counts of the last refresh.
    void recordsArrived(const orvek::ui::TypeCounts& shownBefore);
    void summaryLinesArrived(const QStringList& lines);
    void runningChanged(bool running);
    // After each screen refresh.
    void refreshed();

private:
    class PendingLog;
    void frameArrived();
    void showStatus();

    OpenState& state_;
    TelemetryStore& store_;
    WindowServices& services_;
    std::unique_ptr<PendingLog> log_;
    std::unique_ptr<LiveSession> session_;
    bool running_ = false;
    HostPort server_;
    std::vector<HostPort> servers_;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
    TypeCounts shownCounts_{};  // the counts at the last refresh
};

}  // namespace orvek::ui
