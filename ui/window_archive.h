// The archive the window keeps: every frame an open command reads or a live
// session receives is added to one SQLite file, by default
// $XDG_DATA_HOME/orvek-telemetry-decoder/archive.sqlite. A remembered
// setting turns it off or moves it. An archive that cannot be opened or
// written is told once; the window then goes on reading without it.
//
// The writing happens in a thread of its own: the window hands each frame
// over (a copy, under a lock held only to append or to take the lot) and
// never waits for a disk, a lock of another program or a slow file system.
// What is handed over stays queued until it is written.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "archive/shared_sender.h"
#include "core/decoder.h"
#include "core/store.h"

namespace orvek::ui {

class WindowServices;

// defaultArchiveFile(): $XDG_DATA_HOME/orvek-telemetry-decoder/archive.sqlite
// ($XDG_DATA_HOME being ~/.local/share when unset), the file orvek-decode
// finds too.
QString defaultArchivePath();

class WindowArchive : public QObject, public FrameSink {
    Q_OBJECT
public:
    // The message comes from services.
    WindowArchive(FrameSinks& sinks, WindowServices& services, QObject* parent = nullptr);
    // Waits for the frames handed over to be written: none is lost when the
    // window closes.
    ~WindowArchive() override;

    // Where the setting is remembered (rememberedSettings); read again from it.
    void setSettingsFile(const QString& file);
    bool enabled() const { return enabled_; }
    // The archive's path: the chosen one, else the default.
    QString path() const;
    // Both remembered; frames archived so far stay where they are. A
    // postgresql:// location given as the path sets the shared archive.
    void setEnabled(bool on);
    void setPath(const QString& path);  // empty: the default

    // The shared archive (a postgresql:// location) the frames are sent on
    // to, the archive file being their queue; empty: none. Remembered
    // without its password, which libpq takes from ~/.pgpass or PGPASSWORD.
    QString sharedLocation() const { return sharedLocation_; }
    void setSharedLocation(const QString& location);
    // The name each frame's delivery is recorded with in the shared
    // archive; remembered, the host name unless one is set.
    QString stationName() const;
    void setStationName(const QString& name);  // empty: the host name

    // One line for the status box and the about box: where frames go and,
    // with a shared archive, how its sending stands.
    QString whereText() const;
    // For tests: how soon a failed sending is tried again (the first wait,
    // doubling to the longest); takes effect with the next sender.
    void setSharedRetry(std::int64_t firstMs, std::int64_t longestMs);

    // Before an input's frames are decoded: the writing thread started when
    // it is not yet (it opens the archive, making its folder), and this made
    // a frame sink of the decoder. source names the frames' origin; empty: the
    // file being read. A live session's frames (asTheyCome) are written
    // every few seconds as well; an open command's when it ends.
    void beginFrames(const std::string& source = {}, bool asTheyCome = false);
    // Asks for what was handed over to be written; returns at once.
    void commit();
    // After an input: what is handed over written, the sink taken away
    // (frames read back from the archive are not archived again).
    void endFrames();
    // Asks for what was handed over to be written and waits for it, at most
    // timeoutMs: for reading the archive back with the newest frames in it.
    // False when the time ran out first.
    bool waitUntilWritten(int timeoutMs);
    // True when the writing thread has taken and handled everything handed
    // over and no commit asked for is outstanding (after endFrames or
    // waitUntilWritten: it is in the file, or was given up).
    bool written() const;

    void frameDecoded(const DecodedFrame& frame) override;
    void frameSkipped(const SkippedFrame& frame) override;

    // How often a running input's frames are written.
    static constexpr int kCommitIntervalMs = 2000;

    class Writer;  // the writing thread, in window_archive.cpp

signals:
    void whereChanged(const QString& text);

private:
    void readSetting();
    void close();
    // Told once per path, then archiving stops until the setting changes.
    void giveUp(const QString& why);
    void writerFailed(unsigned generation, const QString& why);
    void startSender();
    void sharedStatusChanged(const archive::SharedSendingStatus& status);

    FrameSinks& sinks_;
    WindowServices& services_;
    QString settingsFile_;
    bool enabled_ = true;
    QString chosenPath_;
    QString sharedLocation_;
    QString chosenStation_;
    QString problem_;  // set once the archive could not be opened or written
    std::string source_;
    bool sinkAdded_ = false;
    unsigned generation_ = 0;  // of writer_: a failure of an earlier one is old news
    std::unique_ptr<Writer> writer_;
    // Writers of an earlier setting, finishing their frames; joined at the end.
    std::vector<std::unique_ptr<Writer>> retired_;
    QTimer commitTimer_;
    std::unique_ptr<archive::SharedArchiveSender> sender_;
    // Senders of an earlier setting, stopping (a server may be slow to let
    // go); waited for at the end.
    std::vector<std::unique_ptr<archive::SharedArchiveSender>> retiredSenders_;
    archive::SharedSendingStatus sharedStatus_;
    // False once the window archive goes: a sender let go of then tells no one.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::int64_t firstRetryMs_ = 5000;
    std::int64_t longestRetryMs_ = 30000;
};

}  // namespace orvek::ui
