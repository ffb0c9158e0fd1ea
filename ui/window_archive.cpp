#include "ui/window_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "archive/archive.h"
#include "ui/open_commands.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {
const QString kEnabledKey = QStringLiteral("archive/enabled");
const QString kPathKey = QStringLiteral("archive/path");
}  // namespace

QString defaultArchivePath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QString::fromLatin1(kArchiveSubfolder) + u'/' + QString::fromLatin1(kArchiveFileName));
}

WindowArchive::WindowArchive(TelemetryStore& store, WindowServices& services, QObject* parent)
    : QObject(parent), store_(store), services_(services) {
    commitTimer_.setInterval(kCommitIntervalMs);
    connect(&commitTimer_, &QTimer::timeout, this, &WindowArchive::commit);
    readSetting();
}

WindowArchive::~WindowArchive() { close(); }

void WindowArchive::setSettingsFile(const QString& file) {
    settingsFile_ = file;
    readSetting();
}

void WindowArchive::readSetting() {
    const auto settings = rememberedSettings(settingsFile_);
    const bool on = settings->value(kEnabledKey, true).toBool();
    const QString chosen = settings->value(kPathKey, QString()).toString();
    if (on == enabled_ && chosen == chosenPath_) return;
    close();
    enabled_ = on;
    chosenPath_ = chosen;
    problem_.clear();
    emit whereChanged(whereText());
}

QString WindowArchive::path() const { return chosenPath_.isEmpty() ? defaultArchivePath() : chosenPath_; }

void WindowArchive::setEnabled(bool on) {
    rememberedSettings(settingsFile_)->setValue(kEnabledKey, on);
    readSetting();
}

void WindowArchive::setPath(const QString& path) {
    rememberedSettings(settingsFile_)->setValue(kPathKey, path);
    readSetting();
}

QString WindowArchive::whereText() const {
    if (!enabled_) return QStringLiteral("Frames are not archived");
    if (!problem_.isEmpty()) return QStringLiteral("Frames are not archived: %1 could not be used").arg(path());
    return QStringLiteral("Frames are archived in %1").arg(path());
}

void WindowArchive::beginFrames(const std::string& source, bool asTheyCome) {
    if (!enabled_ || !problem_.isEmpty()) return;
    if (!archive_) {
        const QString file = path();
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder)) {
            giveUp(QStringLiteral("The folder %1 could not be made.").arg(folder));
            return;
        }
        std::string error;
        archive_ = archive::Archive::open(localPath(file), archive::Archive::Mode::ReadWrite, error);
        if (!archive_) {
            giveUp(fromLocalPath(error));
            return;
        }
        writer_ = archive_->makeWriter();
    }
    writer_->setSource(source);
    store_.frameSinks.add(writer_.get());
    if (asTheyCome) commitTimer_.start();
}

void WindowArchive::commit() {
    if (!writer_) return;
    if (!writer_->commit()) giveUp(fromLocalPath(writer_->error()));
}

void WindowArchive::endFrames() {
    commitTimer_.stop();
    commit();
    if (writer_) store_.frameSinks.remove(writer_.get());
}

void WindowArchive::close() {
    commitTimer_.stop();
    if (writer_) {
        store_.frameSinks.remove(writer_.get());
        writer_->commit();
    }
    writer_.reset();
    archive_.reset();
}

void WindowArchive::giveUp(const QString& why) {
    // Dropped at once: a failed writer stops the reading of nothing, but its
    // frames would only pile up.
    commitTimer_.stop();
    if (writer_) store_.frameSinks.remove(writer_.get());
    writer_.reset();
    archive_.reset();
    problem_ = why;
    services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle),
                          QStringLiteral("Frames are read but not archived:\n%1").arg(why));
    emit whereChanged(whereText());
}

}  // namespace orvek::ui
