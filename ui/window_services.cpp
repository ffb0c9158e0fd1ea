#include "ui/window_services.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QMessageBox>
#include <QProcess>

#include "ui/held_keys.h"
#include "ui/live_commands.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace orvek::ui {

ShortenedMessage shortenedMessage(const QString& text, int maxLines) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return {text, {}};
    QStringList shown = lines.mid(0, maxLines);
    shown << QStringLiteral("and %1 more").arg(lines.size() - maxLines);
    return {shown.join(QLatin1Char('\n')), text};
}

WindowServices::WindowServices() : heldKeys_(std::make_unique<HeldKeyProbe>()) {}

WindowServices::~WindowServices() = default;

FileChoice WindowServices::chooseFiles(InputKind kind) {
    const QString key = QStringLiteral("open/folder%1").arg(static_cast<int>(kind));
    FileChoice choice;
    choice.paths = QFileDialog::getOpenFileNames(dialogParent_, QString(), rememberedSettings(settingsFile_)->value(key).toString(),
                                                 OpenCommands::dialogFilter(kind));
    choice.cancelled = choice.paths.isEmpty();
    if (!choice.cancelled) rememberedSettings(settingsFile_)->setValue(key, QFileInfo(choice.paths.first()).absolutePath());
    return choice;
}

std::optional<ServerChoice> WindowServices::chooseServer(const ServerChoice& last) {
    return runServerDialog(dialogParent_, last);
}

void WindowServices::showMessage(MessageKind kind, const QString& title, const QString& text) {
    // A list of 2000 files must not make the box taller than the screen.
    const ShortenedMessage shortened = shortenedMessage(text);
    QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information, title,
                    shortened.text, QMessageBox::Ok, dialogParent_);
    if (!shortened.details.isEmpty()) box.setDetailedText(shortened.details);
    box.exec();
}

bool WindowServices::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool WindowServices::shiftOrRightButtonNewlyHeld() { return heldKeys_->shiftOrRightButtonNewlyHeld(); }

}  // namespace orvek::ui
