#include "ui/live_commands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>

#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace orvek::ui {

// The frame log lines of the frames that arrived since the last refresh.
class LiveCommands::PendingLog : public FrameLog {
public:
    void appendLine(std::string_view line) override {
        if (!text.isEmpty()) text += u'\n';
        text += QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
        ++lines;
    }
    QString text;
    qsizetype lines = 0;
};

std::optional<ServerChoice> runServerDialog(QWidget* parent, const ServerChoice& last) {
    QDialog dialog(parent);
    dialog.setObjectName("ConnectDialog");
    dialog.setWindowTitle(QStringLiteral("Connect to KISS Server"));
    auto* presets = new QComboBox(&dialog);
    presets->setObjectName("Presets");
    presets->addItem(QStringLiteral("(as entered)"));
    for (const ServerPreset& p : kServerPresets)
        presets->addItem(QStringLiteral("%1 (%2:%3)").arg(QString::fromLatin1(p.name), QString::fromLatin1(p.host)).arg(p.port));
    auto* host = new QLineEdit(last.server.host, &dialog);
    host->setObjectName("Host");
    auto* port = new QSpinBox(&dialog);
    port->setObjectName("Port");
    port->setRange(1, 65535);
    port->setValue(last.server.port);
    auto* folder = new QLineEdit(last.captureFolder, &dialog);
    folder->setObjectName("CaptureFolder");
    folder->setPlaceholderText(LiveSession::defaultCaptureFolder());
    QObject::connect(presets, &QComboBox::activated, &dialog, [=](int index) {
        if (index < 1) return;
        const ServerPreset& p = kServerPresets[index - 1];
        host->setText(QString::fromLatin1(p.host));
        port->setValue(p.port);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Preset"), presets);
    form->addRow(QStringLiteral("Host"), host);
    form->addRow(QStringLiteral("Port"), port);
    form->addRow(QStringLiteral("Capture folder"), folder);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted || host->text().trimmed().isEmpty()) return std::nullopt;
    return ServerChoice{{host->text().trimmed(), static_cast<quint16>(port->value())}, folder->text().trimmed()};
}

LiveCommands::LiveCommands(TelemetryStore& store, WindowServices& services, QObject* parent)
    : QObject(parent), store_(store), services_(services), log_(std::make_unique<PendingLog>()) {
    session_ = std::make_unique<LiveSession>(store_, *log_);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveCommands::refreshNow);
    connect(session_.get(), &LiveSession::frameDecoded, this, &LiveCommands::frameArrived);
    connect(session_.get(), &LiveSession::stateChanged, this, [this] { showStatus(); });
    connect(session_.get(), &LiveSession::streamProblemChanged, this, [this] { showStatus(); });
    connect(session_.get(), &LiveSession::captureProblem, this, [this](const QString& text) {
        log_->appendLine(text.toStdString());
        frameArrived();
    });
    sinceRefresh_.start();
}

LiveCommands::~LiveCommands() {
    // The session refers to the log: it goes first.
    session_.reset();
}

void LiveCommands::connectToServer() {
    const std::optional<ServerChoice> choice = services_.chooseServer(rememberedChoice());
    if (!choice) return;
    remember(*choice);
    start(*choice);
}

void LiveCommands::start(const ServerChoice& choice) {
    disconnectFromServer();
    // As an open command starts.
    TelemetryStore& store = store_;
    server_ = choice.server;
    emit sessionStarting();
    store.resetCounts();
    log_->text.clear();
    shownCounts_ = {};

    LiveOptions options;
    options.server = choice.server;
    options.captureFolder = choice.captureFolder;
    running_ = true;
    session_->start(options);
    const QString capture = session_->capturePath();
    store.inputPath = localPath(capture);
    if (!capture.isEmpty() && std::find(store.filesRead.begin(), store.filesRead.end(), store.inputPath) == store.filesRead.end())
        store.filesRead.push_back(store.inputPath);
    emit inputFilesChanged(capture.isEmpty() ? QStringList() : QStringList{capture});
    emit sessionStarted();
    showStatus();
    emit runningChanged(true);
}

void LiveCommands::disconnectFromServer() {
    if (!running_) return;
    session_->stop();
    running_ = false;
    refreshTimer_.stop();
    refreshNow();
    QStringList summary;
    for (const std::string& line : summaryLines(store_)) summary << QString::fromStdString(line);
    emit summaryLinesArrived(summary);
    showStatus();
    emit runningChanged(false);

    std::vector<std::string> problems = session_->outcome().problems();
    for (const QString& lost : session_->capturesLost()) problems.push_back(lost.toStdString());
    if (session_->capturePath().isEmpty()) problems.push_back("no capture file was written");
    if (session_->framesNotCaptured() > 0)
        problems.push_back(std::to_string(session_->framesNotCaptured()) + " frames could not be written to the capture file");
    if (!problems.empty()) {
        QString text = QStringLiteral("Not everything was kept:\n");
        for (const std::string& p : problems) text += QLatin1Char('\n') + fromLocalPath(p);
        services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle), text);
    }
}

void LiveCommands::refreshNow() {
    refreshTimer_.stop();
    sinceRefresh_.restart();
    if (log_->lines > 0) {
        const QString lines = log_->text;
        const qsizetype count = log_->lines;
        log_->text.clear();
        log_->lines = 0;
        emit frameLogArrived(lines, count, 0);
    }
    const TypeCounts shownBefore = shownCounts_;
    for (const FrameType t : kAllFrameTypes) shownCounts_[typeIndex(t)] = store_.count(t);
    emit recordsArrived(shownBefore);
    showStatus();
    emit refreshed();
}

ServerChoice LiveCommands::rememberedChoice() const {
    const auto settings = settingsFile.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("orvek-telemetry-decoder"),
                                                                                QStringLiteral("orvek-telemetry-decoder"))
                                                 : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    ServerChoice c;
    c.server.host = settings->value(QStringLiteral("live/host"), QString::fromLatin1(kServerPresets[0].host)).toString();
    const uint port = settings->value(QStringLiteral("live/port"), kServerPresets[0].port).toUInt();
    c.server.port = static_cast<quint16>(port >= 1 && port <= 65535 ? port : kServerPresets[0].port);
    c.captureFolder = settings->value(QStringLiteral("live/captureFolder")).toString();
    return c;
}

void LiveCommands::remember(const ServerChoice& choice) const {
    const auto settings = settingsFile.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("orvek-telemetry-decoder"),
                                                                                QStringLiteral("orvek-telemetry-decoder"))
                                                 : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    settings->setValue(QStringLiteral("live/host"), choice.server.host);
    settings->setValue(QStringLiteral("live/port"), choice.server.port);
    settings->setValue(QStringLiteral("live/captureFolder"), choice.captureFolder);
}

void LiveCommands::frameArrived() {
    // The store has the record already; the screen follows at most every
    // kRefreshIntervalMs, so that a burst does not hold the window up.
    if (refreshTimer_.isActive()) return;
    const qint64 since = sinceRefresh_.elapsed();
    refreshTimer_.start(since >= kRefreshIntervalMs ? 0 : static_cast<int>(kRefreshIntervalMs - since));
}

void LiveCommands::showStatus() {
    QString text = session_->stateText();
    if (running_ || session_->outcome().dataFrames > 0)
        text += QStringLiteral(" | %1 frames").arg(session_->outcome().dataFrames);
    if (!session_->streamProblem().isEmpty()) text += QStringLiteral(" | ") + session_->streamProblem();
    const QString capture = session_->capturePath();
    text += capture.isEmpty() ? QStringLiteral(" | not capturing") : QStringLiteral(" | ") + capture;
    emit statusChanged(text, capture);
}

}  // namespace orvek::ui
