// The archive the window keeps: every frame an open command reads or a live
// session receives is added to one SQLite file, by default
// $XDG_DATA_HOME/orvek-telemetry-decoder/archive.sqlite. A remembered
// setting turns it off or moves it. An archive that cannot be opened or
// written is told once; the window then goes on reading without it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "core/store.h"

namespace orvek::archive {
class Archive;
class ArchiveWriter;
}  // namespace orvek::archive

namespace orvek::ui {

class WindowServices;

// The archive's file name in its folder of the user's data folder.
inline constexpr const char* kArchiveSubfolder = "orvek-telemetry-decoder";
inline constexpr const char* kArchiveFileName = "archive.sqlite";

// $XDG_DATA_HOME/orvek-telemetry-decoder/archive.sqlite ($XDG_DATA_HOME
// being ~/.local/share when unset).
QString defaultArchivePath();

class WindowArchive : public QObject {
    Q_OBJECT
public:
    // The message comes from services.
    WindowArchive(TelemetryStore& store, WindowServices& services, QObject* parent = nullptr);
    ~WindowArchive() override;

    // Where the setting is remembered (rememberedSettings); read again from it.
    void setSettingsFile(const QString& file);
    bool enabled() const { return enabled_; }
    // The archive's path: the chosen one, else the default.
    QString path() const;
    // Both remembered; frames archived so far stay where they are.
    void setEnabled(bool on);
    void setPath(const QString& path);  // empty: the default

    // One line for the status box and the about box: where frames go.
    QString whereText() const;

    // Before an input's frames are decoded: the archive opened (its folder
    // made) when it is not yet, and its writer made the store's frame sink.
    // source names the frames' origin; empty: the file being read. A live
    // session's frames (asTheyCome) are written every few seconds as well;
    // an open command's when it ends, its message never in the middle.
    void beginFrames(const std::string& source = {}, bool asTheyCome = false);
    // Writes what was gathered.
    void commit();
    // After an input: what is gathered written, the sink taken away (frames
    // read back from the archive are not archived again).
    void endFrames();

    // How often a running input's frames are written.
    static constexpr int kCommitIntervalMs = 2000;

signals:
    void whereChanged(const QString& text);

private:
    void readSetting();
    void close();
    // Told once per path, then archiving stops until the setting changes.
    void giveUp(const QString& why);

    TelemetryStore& store_;
    WindowServices& services_;
    QString settingsFile_;
    bool enabled_ = true;
    QString chosenPath_;
    QString problem_;  // set once the archive could not be opened or written
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::ArchiveWriter> writer_;
    QTimer commitTimer_;
};

}  // namespace orvek::ui
