/*
 * Gathers the window's dialogs, message boxes, detached processes, beep and held-key probe behind
 * one object, with dialogs parented to dialogParent_. chooseFiles remembers each input kind's last
 * folder in the remembered settings. The shared-archive dialog is built here and returns the
 * trimmed fields, or nothing on cancel. showMessage uses shortenedMessage to cap a text's lines,
 * then shrinks it further until it fits the screen, and keeps the full text under the box's
 * details.
 */
#include "ui/window_services.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QSettings>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <QProcess>

#include "ui/control_names.h"
#include "ui/held_keys.h"
#include "ui/live_commands.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

namespace orvek::ui {

// With 25 lines and maxLines 20, the result is the first 20 lines plus "and 5 more", with the full
// text as details. A text at or under maxLines comes back unchanged, with empty details.
ShortenedMessage shortenedMessage(const QString& text, int maxLines) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return {text, {}};
    QStringList shown = lines.mid(0, maxLines);
    shown << QStringLiteral("and %1 more").arg(lines.size() - maxLines);
    return {shown.join(QLatin1Char('\n')), text};
}

// The probe is made here, so shiftOrRightButtonNewlyHeld always has one to ask.
WindowServices::WindowServices() : heldKeys_(std::make_unique<HeldKeyProbe>()) {}

// Defined here, where HeldKeyProbe is a complete type, which the unique_ptr needs in order to
// delete it.
WindowServices::~WindowServices() = default;

FileChoice WindowServices::chooseFiles(InputKind kind) {
    // One key per input kind (kind 2 gives "open/folder2"), so each kind opens in its own last
    // folder.
    const QString key = QStringLiteral("open/folder%1").arg(static_cast<int>(kind));
    FileChoice choice;
    choice.paths = QFileDialog::getOpenFileNames(dialogParent_, QString(), rememberedSettings(settingsFile_)->value(key).toString(),
                                                 OpenCommands::dialogFilter(kind));
    choice.cancelled = choice.paths.isEmpty();
    // The folder is remembered only on a choice, taken from the first file picked.
    if (!choice.cancelled) rememberedSettings(settingsFile_)->setValue(key, QFileInfo(choice.paths.first()).absolutePath());
    return choice;
}

std::optional<ServerChoice> WindowServices::chooseServer(const ServerChoice& last) {
    return runServerDialog(dialogParent_, last);
}

std::optional<ArchiveRangeChoice> WindowServices::chooseArchiveRange(const QString& title, const ArchiveRangeChoice& last) {
    return runArchiveRangeDialog(dialogParent_, title, last);
}

QString WindowServices::chooseCsvStem(const QString& suggested) {
    QString stem = QFileDialog::getSaveFileName(dialogParent_, QStringLiteral("Export Range to CSV (files STEM_type1.csv ...)"),
                                                suggested, QStringLiteral("CSV files (*.csv);;All Files (*)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    // "run.CSV" becomes the stem "run", so the files are named run_type1.csv and so on. A
    // cancelled dialog gives an empty stem.
    if (stem.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) stem.chop(4);
    return stem;
}

QString WindowServices::chooseArchiveFile(const QString& current) {
    // Overwrite is not confirmed: frames are added to the chosen archive.
    return QFileDialog::getSaveFileName(dialogParent_, QStringLiteral("Archive Frames In"), current,
                                        QStringLiteral("Archives (*.sqlite);;All Files (*)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<SharedArchiveChoice> WindowServices::chooseSharedArchive(const SharedArchiveChoice& current) {
    QDialog dialog(dialogParent_);
    dialog.setWindowTitle(QStringLiteral("Shared Archive"));
    // The widgets are parented to the stack dialog and go with it when the function returns.
    auto* form = new QFormLayout(&dialog);
    auto* location = new QLineEdit(current.location, &dialog);
    location->setObjectName(control::kSharedLocation);
    location->setPlaceholderText(QStringLiteral("postgresql://USER@HOST:5432/DB (empty: none)"));
    location->setMinimumWidth(360);
    auto* station = new QLineEdit(current.station, &dialog);
    station->setObjectName(control::kStationName);
    form->addRow(QStringLiteral("Location:"), location);
    form->addRow(QStringLiteral("Station name:"), station);
    auto* note = new QLabel(QStringLiteral("The password is not kept here: it is read from ~/.pgpass or the "
                                           "PGPASSWORD environment variable.\nFrames wait in the archive file while "
                                           "the server cannot be reached."),
                            &dialog);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancel gives nullopt. An accepted empty location means no shared archive.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return SharedArchiveChoice{location->text().trimmed(), station->text().trimmed()};
}

void WindowServices::showMessage(MessageKind kind, const QString& title, const QString& text) {
    // A list of 2000 files, or one line of a thousand words, must not make
    // the box taller than the screen: it shows what the screen has room for
    // (20 lines at most), the whole text under "Show Details...".
    ShortenedMessage shortened = shortenedMessage(text);
    // Uses the parent's screen if it has one, else the primary. With no screen at all, only the
    // 20-line cut applies.
    if (const QScreen* screen = dialogParent_ && dialogParent_->screen() ? dialogParent_->screen()
                                                                          : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        const QFontMetrics fm(QApplication::font("QMessageBox"));
        // The box's text is about half the screen wide (500 pixels at most)
        // beside its icon; title bar, margins and buttons take the rest.
        const int textWidth = std::max(100, std::min(500, room.width() / 2) - 60);
        // On a 1080-pixel screen with a 20-pixel line spacing: 1080 − 48 − 80 − 60 = 892 pixels
        // for text.
        const int textRoom = room.height() - 48 - 4 * fm.lineSpacing() - 60;
        const auto tall = [&](const QString& t) {
            // The rectangle is made very tall, so the measured height is the full wrapped height.
            return fm.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, t).height() > textRoom;
        };
        // Each try cuts the full text again. Because the "and N more" line adds one, 19 kept lines
        // make 20.
        for (int lines = 19; lines >= 1 && tall(shortened.text); --lines) shortened = shortenedMessage(text, lines);
        if (tall(shortened.text)) {
            // A single line too long: its start, cut where it still fits.
            QString first = text.section(QLatin1Char('\n'), 0, 0);
            qsizetype keep = first.size();
            while (keep > 1 && tall(first.left(keep) + QStringLiteral("\u2026"))) keep = keep * 3 / 4;
            shortened.text = first.left(keep) + QStringLiteral("\u2026");
        }
        // This covers the single-line cut, for which shortenedMessage gave no details.
        if (shortened.text != text) shortened.details = text;
    }
    QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information, title,
                    shortened.text, QMessageBox::Ok, dialogParent_);
    if (!shortened.details.isEmpty()) box.setDetailedText(shortened.details);
    box.exec();
}

bool WindowServices::startDetached(const QString& program, const QStringList& arguments) {
    // Returns whether the program could be started; the window does not wait for it.
    return QProcess::startDetached(program, arguments);
}

void WindowServices::soundAlert() { QApplication::beep(); }

bool WindowServices::shiftOrRightButtonNewlyHeld() { return heldKeys_->shiftOrRightButtonNewlyHeld(); }

}  // namespace orvek::ui
