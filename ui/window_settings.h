// Where the window's settings come from: conf.ini in the program's folder
// (when that is not a system folder), else in the user's configuration
// folder, over the defaults (screenshots into the program's folder when it is
// not a system folder and can be written, the screenshot button shown).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

#include "input/settings_file.h"

namespace orvek::ui {

// The folder under the user's configuration folder that may hold conf.ini.
inline constexpr const char* kConfigSubfolder = "orvek-telemetry-decoder";

// The user's configuration folder: $XDG_CONFIG_HOME, normally ~/.config.
QString userConfigFolder();

// Whether folder is, or lies under, a folder of the installed system (/usr,
// /opt, /bin, /sbin, /lib..., /etc, /var, or "/" itself), links resolved. The
// program's own folder is used for its pictures and conf.ini only when it is
// not one: installed there, anybody who can write it (root) would otherwise
// have screenshots land among the programs and a stray conf.ini read.
bool isSystemFolder(const QString& folder);

// conf.ini candidates in the order they are looked for: the program's folder
// (left out when it is a system folder), then the configuration folder.
QStringList settingsFileCandidates(const QString& programFolder, const QString& configFolder);

struct LoadedSettings {
    Settings settings;
    QString file;  // the conf.ini that was read; empty when none was
};

// The defaults for programFolder, then the first conf.ini candidate that
// exists applied on them. One that exists but cannot be read leaves the
// defaults.
LoadedSettings loadSettings(const QString& programFolder, const QString& configFolder);

// What the window remembers between runs (last folders, the window's place):
// the given INI file, or the user's settings of this program when it is empty.
std::unique_ptr<QSettings> rememberedSettings(const QString& file);

// Paths as the engine takes them (file names in the system's encoding) and back.
std::string localPath(const QString& path);
QString fromLocalPath(const std::string& path);

}  // namespace orvek::ui
