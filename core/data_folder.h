// The program's folder in the user's data folder. The window keeps its
// archive, the live captures and forwarding's queue there, and orvek-decode
// finds the window's archive there: both must read the same rule, so it is
// said once, here, without Qt.
#pragma once

#include <string>
#include <string_view>

namespace orvek {

// $XDG_DATA_HOME/orvek-telemetry-decoder, or
// $HOME/.local/share/orvek-telemetry-decoder when XDG_DATA_HOME is unset or
// empty; read from the environment at each call. When neither is set the
// home folder is taken to be "/", as the window has always taken it (its
// captures and archive of such a run are there).
std::string programDataFolder();

// Whether XDG_DATA_HOME or HOME names the user's data folder, rather than
// programDataFolder() falling back on "/".
bool userDataFolderKnown();

// name in programDataFolder().
std::string programDataPath(std::string_view name);

// The window's archive: archive.sqlite in programDataFolder().
std::string defaultArchiveFile();

}  // namespace orvek
