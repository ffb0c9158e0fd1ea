/*
 * Runs a live session with KISS servers. runServerDialog() lets the user list host:port servers,
 * tick those to connect and pick a capture folder; LiveCommands stores that choice in the
 * settings, starts a LiveSession that decodes into the store and writes frame log lines into
 * PendingLog, and reports through signals. Each decoded frame schedules refreshNow() on a
 * single-shot timer, so the screen follows at most every kRefreshIntervalMs with the pending log
 * text and the record counts as of the previous refresh. disconnectFromServer() stops the session,
 * refreshes a last time, emits a summary and warns of anything not kept.
 */
#include "ui/live_commands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>

#include "ui/control_names.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace orvek::ui {

// The frame log lines of the frames that arrived since the last refresh.
class LiveCommands::PendingLog : public FrameLog {
public:
    // Lines are read as Latin-1 and joined by '\n' without a last line end; lines counts them, and
    // refreshNow() empties both.
    void appendLine(std::string_view line) override {
        if (!text.isEmpty()) text += u'\n';
        text += QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
        ++lines;
    }
    QString text;
    qsizetype lines = 0;
};

// No answer on Cancel, nor when no listed server is ticked.
std::optional<ServerChoice> runServerDialog(QWidget* parent, const ServerChoice& last) {
    QDialog dialog(parent);
    dialog.setObjectName(control::kConnectDialog);
    dialog.setWindowTitle(QStringLiteral("Connect to KISS Server"));
    auto* presets = new QComboBox(&dialog);
    presets->setObjectName(control::kServerPresetList);
    // Entry 0 is "(as entered)", so preset i sits at index i + 1.
    presets->addItem(QStringLiteral("(as entered)"));
    for (const ServerPreset& p : kServerPresets)
        presets->addItem(QStringLiteral("%1 (%2:%3)").arg(QString::fromLatin1(p.name), QString::fromLatin1(p.host)).arg(p.port));
    auto* host = new QLineEdit(&dialog);
    host->setObjectName(control::kServerHost);
    host->setPlaceholderText(QStringLiteral("a server to add"));
    auto* port = new QSpinBox(&dialog);
    port->setObjectName(control::kServerPort);
    port->setRange(1, 65535);
    // The port box starts at the first ticked server's port, or else the first preset's.
    port->setValue(last.enabledServers().empty() ? kServerPresets[0].port : last.enabledServers().front().port);
    auto* add = new QPushButton(QStringLiteral("Add"), &dialog);
    add->setObjectName(control::kAddServer);
    // Each server of the session, ticked while it is to be connected; a
    // server not wanted today stays listed for another day.
    auto* list = new QListWidget(&dialog);
    list->setObjectName(control::kServerList);
    auto* remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    remove->setObjectName(control::kRemoveServer);
    // Items are found by parsing their text back, so adding a host and port already listed does
    // not add a second item.
    const auto listed = [list](const HostPort& server) -> QListWidgetItem* {
        for (int i = 0; i < list->count(); ++i) {
            const auto s = parseHostPort(list->item(i)->text());
            if (s && s->host == server.host && s->port == server.port) return list->item(i);
        }
        return nullptr;
    };
    // An existing item only gets its tick set and becomes current.
    const auto addServer = [list, listed](const HostPort& server, bool enabled) {
        QListWidgetItem* item = listed(server);
        if (!item) {
            item = new QListWidgetItem(hostPortText(server), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
        list->setCurrentItem(item);
    };
    // A choice without a list shows its one server, ticked.
    if (last.servers.empty()) addServer(last.server, true);
    for (const ListedServer& s : last.servers) addServer(s.server, s.enabled);
    // What is typed in the host box, once added: the box empties for the next.
    const auto takeTyped = [host, port, addServer] {
        const QString h = host->text().trimmed();
        if (h.isEmpty()) return;
        // Brackets around the host are taken off: "[::1]" becomes "::1".
        const QString bare = h.startsWith(u'[') && h.endsWith(u']') ? h.mid(1, h.size() - 2) : h;
        addServer(HostPort{bare, static_cast<quint16>(port->value())}, true);
        host->clear();
    };
    QObject::connect(add, &QPushButton::clicked, &dialog, takeTyped);
    // With nothing current, currentItem() is null and the delete does nothing.
    QObject::connect(remove, &QPushButton::clicked, &dialog, [list] { delete list->currentItem(); });
    auto* folder = new QLineEdit(last.captureFolder, &dialog);
    folder->setObjectName(control::kCaptureFolder);
    folder->setPlaceholderText(LiveSession::defaultCaptureFolder());
    // Choosing "(as entered)" leaves both boxes as they are.
    QObject::connect(presets, &QComboBox::activated, &dialog, [=](int index) {
        if (index < 1) return;
        const ServerPreset& p = kServerPresets[index - 1];
        host->setText(QString::fromLatin1(p.host));
        port->setValue(p.port);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Return is OK, whatever button was clicked last; OK takes a server
    // typed and not added too.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* entry = new QHBoxLayout;
    entry->addWidget(host, 1);
    entry->addWidget(port);
    entry->addWidget(add);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Preset"), presets);
    form->addRow(QStringLiteral("Host, port"), entry);
    form->addRow(QStringLiteral("Servers"), list);
    form->addRow(QString(), remove);
    form->addRow(QStringLiteral("Capture folder"), folder);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // A server typed and not added yet is meant all the same.
    takeTyped();
    ServerChoice choice;
    choice.captureFolder = folder->text().trimmed();
    // Items whose text does not parse as a host and port are left out of the choice.
    for (int i = 0; i < list->count(); ++i)
        if (const auto s = parseHostPort(list->item(i)->text()))
            choice.servers.push_back(ListedServer{*s, list->item(i)->checkState() == Qt::Checked});
    const std::vector<HostPort> on = choice.enabledServers();
    // Every server unticked is treated as Cancel.
    if (on.empty()) return std::nullopt;
    choice.server = on.front();
    return choice;
}

LiveCommands::LiveCommands(OpenState& state, WindowServices& services, QObject* parent)
    : QObject(parent), state_(state), store_(state.store()), services_(services), log_(std::make_unique<PendingLog>()) {
    // log_ is made in the initializer list, before the session that is handed it.
    session_ = std::make_unique<LiveSession>(state_.decoder, *log_);
    // Single-shot: frameArrived() starts it only while it is idle, so one timeout serves a whole
    // burst.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveCommands::refreshNow);
    connect(session_.get(), &LiveSession::frameDecoded, this, &LiveCommands::frameArrived);
    connect(session_.get(), &LiveSession::stateChanged, this, [this] { showStatus(); });
    connect(session_.get(), &LiveSession::streamProblemChanged, this, [this] { showStatus(); });
    // A capture problem is written into the frame log and shown with the next refresh, like a
    // frame.
    connect(session_.get(), &LiveSession::captureProblem, this, [this](const QString& text) {
        log_->appendLine(text.toStdString());
        frameArrived();
    });
    // Started here so that the first frame is measured from construction.
    sinceRefresh_.start();
}

LiveCommands::~LiveCommands() {
    // The session refers to the log: it goes first.
    session_.reset();
}

void LiveCommands::connectToServer() {
    // The choice is remembered only when the dialog is accepted, before the session starts.
    const std::optional<ServerChoice> choice = services_.chooseServer(rememberedChoice());
    if (!choice) return;
    remember(*choice);
    start(*choice);
}

void LiveCommands::start(const ServerChoice& choice) {
    // A running session is stopped first, with its summary and warnings.
    disconnectFromServer();
    // As an open command starts.
    TelemetryStore& store = store_;
    servers_ = choice.enabledServers();
    // No ticked server: nothing starts and no signal is sent.
    if (servers_.empty()) return;
    server_ = servers_.front();
    emit sessionStarting();
    // Counts, pending log and shown counts start from zero, so the first refresh passes zero
    // counts as the ones shown before.
    store.resetCounts();
    log_->text.clear();
    shownCounts_ = {};

    LiveOptions options;
    options.servers = servers_;
    options.captureFolder = choice.captureFolder;
    // Set before the session starts, so a status shown meanwhile already counts as running.
    running_ = true;
    session_->start(options);
    const QString capture = session_->capturePath();
    state_.inputPath = localPath(capture);
    // Without a capture file no file is noted as read and the input file list is emptied.
    if (!capture.isEmpty()) state_.noteFileRead(state_.inputPath);
    emit inputFilesChanged(capture.isEmpty() ? QStringList() : QStringList{capture});
    emit sessionStarted();
    showStatus();
    emit runningChanged(true);
}

void LiveCommands::disconnectFromServer() {
    // Does nothing when no session runs, so start() may call it freely.
    if (!running_) return;
    session_->stop();
    running_ = false;
    // A waiting refresh is cancelled and run now, so the last frames are shown before the summary.
    refreshTimer_.stop();
    refreshNow();
    QStringList summary;
    for (const std::string& line : summaryLines(store_)) summary << QString::fromStdString(line);
    // With several servers, each one's part and the frames heard twice.
    const std::vector<LiveSession::SourceStatus> sources = session_->sources();
    // Per-server lines and the session's information lines appear only when more than one server
    // was used.
    if (sources.size() > 1) {
        for (const LiveSession::SourceStatus& s : sources)
            summary << QStringLiteral("%1: %2 frames received, %3")
                           .arg(hostPortText(s.server))
                           .arg(s.frames)
                           .arg(s.duplicatesText());
        for (const std::string& line : session_->outcome().informationLines()) summary << fromLocalPath(line);
    }
    emit summaryLinesArrived(summary);
    showStatus();
    emit runningChanged(false);

    // Frames heard by two servers are not lost: they are in the summary lines.
    std::vector<std::string> problems = session_->outcome().lossLines();
    for (const QString& lost : session_->capturesLost()) problems.push_back(lost.toStdString());
    if (session_->capturePath().isEmpty()) problems.push_back("no capture file was written");
    if (session_->framesNotCaptured() > 0)
        problems.push_back(std::to_string(session_->framesNotCaptured()) + " frames could not be written to the capture file");
    // The warning is shown only when something was lost, e.g. "3 frames could not be written to
    // the capture file".
    if (!problems.empty()) {
        QString text = QStringLiteral("Not everything was kept:\n");
        for (const std::string& p : problems) text += QLatin1Char('\n') + fromLocalPath(p);
        services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle), text);
    }
}

void LiveCommands::refreshNow() {
    refreshTimer_.stop();
    sinceRefresh_.restart();
    // The pending text is emptied before the signal, so lines added by its receivers go to the
    // next batch; nothing was dropped here, hence 0.
    if (log_->lines > 0) {
        const QString lines = log_->text;
        const qsizetype count = log_->lines;
        log_->text.clear();
        log_->lines = 0;
        emit frameLogArrived(lines, count, 0);
    }
    // E.g. 10 records of a type shown before and 14 in the store: the signal carries 10 and
    // shownCounts_ becomes 14.
    const TypeCounts shownBefore = shownCounts_;
    for (const FrameType t : kAllFrameTypes) shownCounts_[typeIndex(t)] = store_.count(t);
    emit recordsArrived(shownBefore);
    showStatus();
    emit refreshed();
}

ServerChoice LiveCommands::rememberedChoice() const {
    const auto settings = rememberedSettings(settingsFile);
    ServerChoice c;
    // Without settings, the first preset's host and port are used.
    c.server.host = settings->value(QStringLiteral("live/host"), QString::fromLatin1(kServerPresets[0].host)).toString();
    const uint port = settings->value(QStringLiteral("live/port"), kServerPresets[0].port).toUInt();
    // A stored port outside 1 to 65535, e.g. 0 or 70000, falls back to the preset's.
    c.server.port = static_cast<quint16>(port >= 1 && port <= 65535 ? port : kServerPresets[0].port);
    c.captureFolder = settings->value(QStringLiteral("live/captureFolder")).toString();
    // The dialog's list; settings of a version without one name the one server above.
    const int n = settings->beginReadArray(QStringLiteral("live/servers"));
    for (int i = 0; i < n; ++i) {
        settings->setArrayIndex(i);
        const auto server = parseHostPort(settings->value(QStringLiteral("server")).toString());
        // Entries that do not parse are skipped; an entry without "enabled" is ticked.
        if (server) c.servers.push_back(ListedServer{*server, settings->value(QStringLiteral("enabled"), true).toBool()});
    }
    settings->endArray();
    // The one server becomes the first ticked listed server, when any is ticked.
    if (!c.servers.empty() && !c.enabledServers().empty()) c.server = c.enabledServers().front();
    return c;
}

void LiveCommands::remember(const ServerChoice& choice) const {
    const auto settings = rememberedSettings(settingsFile);
    const std::vector<HostPort> on = choice.enabledServers();
    // live/host and live/port keep one server: the first ticked one, or choice.server when none is
    // ticked.
    const HostPort first = on.empty() ? choice.server : on.front();
    settings->setValue(QStringLiteral("live/host"), first.host);
    settings->setValue(QStringLiteral("live/port"), first.port);
    settings->setValue(QStringLiteral("live/captureFolder"), choice.captureFolder);
    // Without a list, choice.server is written as a one-entry list, ticked.
    const std::vector<ListedServer> listed = choice.servers.empty() ? std::vector<ListedServer>{{choice.server, true}} : choice.servers;
    // Removed before writing, so a shorter list leaves no old entries behind.
    settings->remove(QStringLiteral("live/servers"));
    settings->beginWriteArray(QStringLiteral("live/servers"), static_cast<int>(listed.size()));
    for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("server"), hostPortText(listed[static_cast<std::size_t>(i)].server));
        settings->setValue(QStringLiteral("enabled"), listed[static_cast<std::size_t>(i)].enabled);
    }
    settings->endArray();
}

void LiveCommands::frameArrived() {
    // The store has the record already; the screen follows at most every
    // kRefreshIntervalMs, so that a burst does not hold the window up.
    if (refreshTimer_.isActive()) return;
    const qint64 since = sinceRefresh_.elapsed();
    // A refresh waits for what is left of the interval since the last one, or runs on the next
    // pass of the event loop (timeout 0) once the interval has passed; while the timer runs,
    // further frames only add to the pending refresh.
    refreshTimer_.start(since >= kRefreshIntervalMs ? 0 : static_cast<int>(kRefreshIntervalMs - since));
}

void LiveCommands::showStatus() {
    QString text = session_->stateText();
    // The frame count shows while running, and afterwards while the last session had data frames.
    if (running_ || session_->outcome().dataFrames > 0)
        text += QStringLiteral(" | %1 frames").arg(session_->outcome().dataFrames);
    if (session_->duplicatesDropped() > 0) text += QStringLiteral(", %1 heard twice").arg(session_->duplicatesDropped());
    if (!session_->streamProblem().isEmpty()) text += QStringLiteral(" | ") + session_->streamProblem();
    const QString capture = session_->capturePath();
    // The status ends in the capture path or "not capturing"; the path also goes out on its own.
    text += capture.isEmpty() ? QStringLiteral(" | not capturing") : QStringLiteral(" | ") + capture;
    emit statusChanged(text, capture);
}

}  // namespace orvek::ui
