#include "ui/window_settings.h"

#include <QSettings>

#include "ui/screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvek::ui {

QString userConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QStringList settingsFileCandidates(const QString& programFolder, const QString& configFolder) {
    QStringList files{QDir(programFolder).filePath(QStringLiteral("conf.ini"))};
    if (!configFolder.isEmpty())
        files << QDir(configFolder).filePath(QString::fromLatin1(kConfigSubfolder) + QStringLiteral("/conf.ini"));
    return files;
}

LoadedSettings loadSettings(const QString& programFolder, const QString& configFolder) {
    LoadedSettings loaded;
    loaded.settings.imageFolder = localPath(defaultScreenshotFolder(programFolder));
    for (const QString& file : settingsFileCandidates(programFolder, configFolder)) {
        if (!QFileInfo(file).isFile()) continue;
        if (loadSettingsFile(localPath(file), loaded.settings)) loaded.file = file;
        break;
    }
    return loaded;
}

std::unique_ptr<QSettings> rememberedSettings(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("orvek-telemetry-decoder"), QStringLiteral("orvek-telemetry-decoder"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace orvek::ui
