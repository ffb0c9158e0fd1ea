// Every window test runs with its own user data and configuration folders:
// nothing a test does (the archive of frames read, remembered settings)
// lands in, or is read from, the folders of the user running the tests.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace orvek::test {

// Points XDG_DATA_HOME and XDG_CONFIG_HOME into folder; call before the
// QApplication is made. False when the folder could not be made.
inline bool isolateUserFolders(const QTemporaryDir& folder) {
    if (!folder.isValid()) return false;
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    return true;
}

}  // namespace orvek::test
