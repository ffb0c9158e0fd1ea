/*
 * Finds the window's conf.ini, reads it over the defaults, and converts paths between Qt strings
 * and the engine's byte paths. loadSettings sets the screenshot folder first, then walks the
 * candidates from settingsFileCandidates in order. isSystemFolder decides whether the program's
 * folder may be a candidate at all. rememberedSettings stands apart: it opens the store of
 * remembered state, not conf.ini.
 */
#include "ui/window_settings.h"

#include <QSettings>

#include "ui/screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvek::ui {

QString userConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

bool isSystemFolder(const QString& folder) {
    static const QStringList systemTops = {
        QStringLiteral("/usr"),  QStringLiteral("/opt"),   QStringLiteral("/bin"),   QStringLiteral("/sbin"),
        QStringLiteral("/lib"),  QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/etc"),  QStringLiteral("/var"),   QStringLiteral("/boot"),  QStringLiteral("/snap"),
        QStringLiteral("/srv"),  QStringLiteral("/proc"),  QStringLiteral("/sys"),   QStringLiteral("/dev"),
        QStringLiteral("/run")};
    if (folder.isEmpty()) return false;
    // The prefix test needs the slash, so "/usrlocal" is not under "/usr". cleanPath folds "..",
    // so "/usr/../home" becomes "/home" and is not a system folder.
    const auto under = [](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        if (clean == QStringLiteral("/")) return true;
        for (const QString& top : systemTops)
            if (clean == top || clean.startsWith(top + u'/')) return true;
        return false;
    };
    const QString absolute = QDir(folder).absolutePath();
    if (under(absolute)) return true;
    // A link from elsewhere into a system folder counts as that folder.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    // canonicalFilePath is empty when the path does not exist, so a missing folder is judged only
    // by its absolute path.
    return !canonical.isEmpty() && under(canonical);
}

QStringList settingsFileCandidates(const QString& programFolder, const QString& configFolder) {
    QStringList files;
    if (!programFolder.isEmpty() && !isSystemFolder(programFolder))
        files << QDir(programFolder).filePath(QStringLiteral("conf.ini"));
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
        // The search stops at the first candidate that is a file, even when loading it fails; then
        // the defaults stay and file stays empty.
        break;
    }
    return loaded;
}

std::unique_ptr<QSettings> rememberedSettings(const QString& file) {
    // With no file given, the platform's per-user store under this organization and application
    // name is used.
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("orvek-telemetry-decoder"), QStringLiteral("orvek-telemetry-decoder"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace orvek::ui
