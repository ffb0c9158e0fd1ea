// What the window does outside itself: the file dialog, the server dialog,
// message boxes, starting another program and asking whether Shift or the
// right mouse button is newly held. The main window owns one and hands it to
// its parts; tests give the window a stand-in instead.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "input/open_command.h"
#include "live/live_session.h"
#include "ui/archive_range_dialog.h"

class QWidget;

namespace orvek::ui {

class HeldKeyProbe;

struct FileChoice {
    QStringList paths;
    bool cancelled = false;
};

// A server in the dialog's list: the session connects to the enabled ones.
struct ListedServer {
    HostPort server;
    bool enabled = true;
    bool operator==(const ListedServer& o) const {
        return server.host == o.server.host && server.port == o.server.port && enabled == o.enabled;
    }
};

// What the server dialog asks for.
struct ServerChoice {
    HostPort server;        // the one server, when servers is empty
    QString captureFolder;  // empty for the default folder
    std::vector<ListedServer> servers{};
    // The servers a session with this choice connects to, in the list's order.
    std::vector<HostPort> enabledServers() const {
        if (servers.empty()) return {server};
        std::vector<HostPort> on;
        for (const ListedServer& s : servers)
            if (s.enabled) on.push_back(s.server);
        return on;
    }
};

// What the shared archive dialog asks for.
struct SharedArchiveChoice {
    QString location;  // a postgresql:// location; empty: no shared archive
    QString station;   // the name deliveries are recorded with
};

enum class MessageKind { Information, Warning };

// A message of more than maxLines lines shows its first maxLines lines and
// "and N more"; the whole text goes into the box's detail area. A shorter
// message is shown as it is, without details.
struct ShortenedMessage {
    QString text;
    QString details;  // empty when nothing was left out
};
ShortenedMessage shortenedMessage(const QString& text, int maxLines = 20);

class WindowServices {
public:
    // Watches the application's key and mouse input from here on.
    WindowServices();
    virtual ~WindowServices();
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // The window the dialogs and message boxes belong to.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    QWidget* dialogParent() const { return dialogParent_; }
    // Where the file dialog's last folders are remembered (rememberedSettings).
    void setSettingsFile(const QString& file) { settingsFile_ = file; }

    // A multi-select file dialog with the filters of a kind of input. It
    // opens in the folder last chosen from for that kind of input.
    virtual FileChoice chooseFiles(InputKind kind);
    // The modal server dialog, offered the last choice; nullopt when cancelled.
    virtual std::optional<ServerChoice> chooseServer(const ServerChoice& last);
    // The range dialog of the archive commands, offered the last choice;
    // nullopt when cancelled.
    virtual std::optional<ArchiveRangeChoice> chooseArchiveRange(const QString& title, const ArchiveRangeChoice& last);
    // A save dialog for the stem of CSV files (STEM_type1.csv ...), starting
    // at suggested; a ".csv" typed at the end is dropped. Empty when cancelled.
    virtual QString chooseCsvStem(const QString& suggested);
    // A save dialog for the archive file, starting at current (an existing
    // archive may be chosen). Empty when cancelled.
    virtual QString chooseArchiveFile(const QString& current);
    // The shared archive dialog, offered the current choice; nullopt when
    // cancelled. It says where the password comes from (never the location).
    virtual std::optional<SharedArchiveChoice> chooseSharedArchive(const SharedArchiveChoice& current);
    // A message box with an OK button; a long text is shortened (shortenedMessage).
    virtual void showMessage(MessageKind kind, const QString& title, const QString& text);
    // Starts a program without waiting for it; false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments);
    // The alert sound of a new RED limit state in a live session.
    virtual void soundAlert();
    // Asks for Shift, then for the right button; true when either is newly
    // held (down now and pressed since the previous question).
    virtual bool shiftOrRightButtonNewlyHeld();

private:
    QWidget* dialogParent_ = nullptr;
    QString settingsFile_;
    std::unique_ptr<HeldKeyProbe> heldKeys_;
};

}  // namespace orvek::ui
