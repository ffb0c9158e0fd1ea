/*
 * Builds the forwarding dialog and keeps the forwarder in step with the user's choice and with
 * what is running. configure asks chooser (runForwardDialog unless replaced) for a choice,
 * remembers it in the settings and applies it. apply stops the forwarder and starts it again with
 * the new options. attach then puts it among the frame sinks only while it runs and frames arrive
 * from a live session, or from an open command when files are chosen. live_ and reading_ keep
 * those two runs so apply can attach again after a restart. The forwarder's status, problems and
 * notices all come out as statusChanged.
 */
#include "ui/forward_commands.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "core/data_folder.h"
#include "ui/control_names.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace orvek::ui {

std::optional<ForwardChoice> runForwardDialog(QWidget* parent, const ForwardChoice& last) {
    QDialog dialog(parent);
    dialog.setObjectName(control::kForwardDialog);
    dialog.setWindowTitle(QStringLiteral("Forwarding to SatNOGS DB"));
    auto* enabled = new QCheckBox(QStringLiteral("Forward received frames"), &dialog);
    enabled->setObjectName(control::kForwardEnabled);
    // A remembered dry run opens with this box unchecked, so OK alone never turns real sending on
    // after a dry run.
    enabled->setChecked(last.enabled && !last.dryRun);
    auto* files = new QCheckBox(QStringLiteral("Also frames read from files (recordings with true receive times)"), &dialog);
    files->setObjectName(control::kForwardFiles);
    files->setChecked(last.files);
    auto* callsign = new QLineEdit(last.station.callsign, &dialog);
    callsign->setObjectName(control::kForwardCallsign);
    // Each degree box runs from -limit to +limit with four decimals: 90 for latitude, 180 for
    // longitude.
    const auto degrees = [&](const char* name, double limit, double value) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        box->setRange(-limit, limit);
        box->setDecimals(4);
        box->setValue(value);
        return box;
    };
    auto* latitude = degrees(control::kForwardLatitude, 90, last.station.latitude);
    latitude->setToolTip(QStringLiteral("Degrees, north positive"));
    auto* longitude = degrees(control::kForwardLongitude, 180, last.station.longitude);
    longitude->setToolTip(QStringLiteral("Degrees, east positive"));
    auto* norad = new QSpinBox(&dialog);
    norad->setObjectName(control::kForwardNorad);
    norad->setRange(0, 999999999);
    norad->setValue(static_cast<int>(last.station.noradId));
    auto* url = new QLineEdit(last.station.url, &dialog);
    url->setObjectName(control::kForwardUrl);
    auto* reason = new QLabel(&dialog);
    reason->setObjectName(control::kForwardProblem);
    reason->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* dry = buttons->addButton(QStringLiteral("&Dry Run"), QDialogButtonBox::ActionRole);
    dry->setObjectName(control::kForwardDryRun);
    dry->setToolTip(QStringLiteral("Write what would be sent to %1 instead of sending it").arg(ForwardCommands::dryRunPath()));

    ForwardChoice result;
    const auto read = [&] {
        result.station.callsign = callsign->text().trimmed();
        result.station.latitude = latitude->value();
        result.station.longitude = longitude->value();
        result.station.noradId = norad->value();
        // A blank URL falls back to kDefaultForwardUrl.
        result.station.url = url->text().trimmed().isEmpty() ? QString::fromLatin1(kDefaultForwardUrl) : url->text().trimmed();
        result.files = files->isChecked();
    };
    // A dry run counts as enabled, so its settings are checked too. While forwardSettingsProblem
    // names a problem, the reason is shown and the dialog stays open for correction.
    const auto finish = [&](bool dryRun) {
        read();
        result.dryRun = dryRun;
        result.enabled = dryRun || enabled->isChecked();
        // Settings may be kept half done while forwarding is off.
        if (result.enabled) {
            const QString why = forwardSettingsProblem(result.station);
            if (!why.isEmpty()) {
                reason->setText(why);
                return;
            }
        }
        dialog.accept();
    };
    // OK and Dry Run both go through finish, which accepts only when the settings pass; Cancel
    // rejects, and the function returns nullopt.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] { finish(false); });
    QObject::connect(dry, &QPushButton::clicked, &dialog, [&] { finish(true); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(enabled);
    form->addRow(QStringLiteral("Station callsign"), callsign);
    form->addRow(QStringLiteral("Latitude (\u00b0, N +)"), latitude);
    form->addRow(QStringLiteral("Longitude (\u00b0, E +)"), longitude);
    form->addRow(QStringLiteral("NORAD number"), norad);
    form->addRow(QStringLiteral("Server URL"), url);
    form->addRow(files);
    form->addRow(reason);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return result;
}

ForwardCommands::ForwardCommands(FrameSinks& sinks, WindowServices& services, QObject* parent)
    : QObject(parent), sinks_(sinks), services_(services), forwarder_(std::make_unique<Forwarder>()) {
    // The default chooser opens the real dialog over the window's dialog parent.
    chooser = [this](const ForwardChoice& last) { return runForwardDialog(services_.dialogParent(), last); };
    connect(forwarder_.get(), &Forwarder::statusChanged, this, [this] {
        // While the forwarder is not running the status is empty, which clears its part of the
        // status box.
        emit statusChanged(forwarder_->running() ? forwarder_->statusText() : QString());
    });
    connect(forwarder_.get(), &Forwarder::problem, this, [this](const QString& text) { emit statusChanged(text); });
    connect(forwarder_.get(), &Forwarder::notice, this, [this](const QString& text) { emit statusChanged(text); });
}

ForwardCommands::~ForwardCommands() {
    // Signals sent while the forwarder stops no longer reach this object as it is destroyed.
    forwarder_->disconnect(this);
    // Taken out of the sinks first, so no frame is handed to a forwarder that is stopping.
    attach(false);
    // An answer on its way is waited for a moment: lost, its frame would go twice.
    forwarder_->stop(2000);
}

QString ForwardCommands::dryRunPath() {
    return fromLocalPath(programDataPath("forward-dry-run.txt"));
}

void ForwardCommands::configure() {
    // An empty callsign in the current choice means nothing has been applied with a callsign yet,
    // so the dialog is offered the remembered settings instead.
    const std::optional<ForwardChoice> c = chooser(choice_.station.callsign.isEmpty() ? rememberedChoice() : choice_);
    if (!c) return;
    // Stored as chosen, before apply. A forwarder that then fails to start is still stored as
    // enabled, so applyRemembered tries it again at the next start.
    remember(*c);
    apply(*c);
}

void ForwardCommands::apply(const ForwardChoice& choice) {
    // The old forwarder is detached and stopped, with up to 2000 ms for it to stop, before the new
    // options take effect.
    attach(false);
    forwarder_->stop(2000);
    choice_ = choice;
    if (choice.enabled) {
        ForwardOptions options;
        options.station = choice.station;
        options.queuePath = queuePath;
        if (choice.dryRun) {
            options.dryRunPath = dryRunPath();
            // The dry-run file's folder is created, since it may not exist yet.
            QDir().mkpath(QFileInfo(options.dryRunPath).absolutePath());
        }
        QString why;
        if (!forwarder_->start(options, why)) {
            // Failing to start turns the choice off, so attach keeps the forwarder out of the
            // sinks and the emitted status is empty.
            choice_.enabled = false;
            services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle), why);
        }
    }
    // Attaching again follows whatever is running now, since the detach above came before the
    // restart.
    attach(live_ || (reading_ && choice_.files));
    emit statusChanged(forwarder_->running() ? forwarder_->statusText() : QString());
}

void ForwardCommands::attach(bool on) {
    // Only a running forwarder joins the sinks; any other call takes it out.
    if (on && forwarder_->running())
        sinks_.add(forwarder_.get());
    else
        sinks_.remove(forwarder_.get());
}

void ForwardCommands::liveSessionRunning(bool running) {
    live_ = running;
    attach(live_);
}

void ForwardCommands::openCommandRunning(bool running) {
    reading_ = running;
    attach(reading_ && choice_.files);
}

ForwardChoice ForwardCommands::rememberedChoice() const {
    // The keys under "forward/" fall back to off, zero, an empty callsign and the default URL when
    // they were never written.
    const auto s = rememberedSettings(settingsFile);
    ForwardChoice c;
    c.enabled = s->value(QStringLiteral("forward/enabled"), false).toBool();
    c.files = s->value(QStringLiteral("forward/files"), false).toBool();
    c.dryRun = s->value(QStringLiteral("forward/dryRun"), false).toBool();
    c.station.callsign = s->value(QStringLiteral("forward/callsign")).toString();
    c.station.latitude = s->value(QStringLiteral("forward/latitude"), 0.0).toDouble();
    c.station.longitude = s->value(QStringLiteral("forward/longitude"), 0.0).toDouble();
    c.station.noradId = s->value(QStringLiteral("forward/noradId"), 0).toLongLong();
    c.station.url = s->value(QStringLiteral("forward/url"), QString::fromLatin1(kDefaultForwardUrl)).toString();
    return c;
}

void ForwardCommands::remember(const ForwardChoice& c) const {
    // Each field is written under the same key that rememberedChoice reads.
    const auto s = rememberedSettings(settingsFile);
    s->setValue(QStringLiteral("forward/enabled"), c.enabled);
    s->setValue(QStringLiteral("forward/files"), c.files);
    s->setValue(QStringLiteral("forward/dryRun"), c.dryRun);
    s->setValue(QStringLiteral("forward/callsign"), c.station.callsign);
    s->setValue(QStringLiteral("forward/latitude"), c.station.latitude);
    s->setValue(QStringLiteral("forward/longitude"), c.station.longitude);
    s->setValue(QStringLiteral("forward/noradId"), c.station.noradId);
    s->setValue(QStringLiteral("forward/url"), c.station.url);
}

}  // namespace orvek::ui
