// The frames waiting to be forwarded, on disk, so that none is lost to a
// crash, a SIGKILL, a power cut or a long outage of the server.
//
// Two files:
//   PATH       the log: a header line "ORVEK-FORWARD-QUEUE 1 <generation>",
//              then one line per frame, "<form body> <CRC-32 of the body, 8
//              lower-case hex digits>". The body is form-encoded, so it holds
//              no space and no line end. Lines are only ever appended.
//   PATH.sent  "<generation> <offset>": the log's frames before offset are
//              done with (sent, or refused by the server for good). Replaced
//              whole (written beside, synced, renamed, folder synced) after
//              every final answer.
// A frame is removed by moving the marker, never by rewriting the log. Once
// the done part is large (and no smaller than what is still waiting), the
// waiting frames are copied to a fresh log of the next generation, which is
// renamed over the old one before the marker names it: a crash between the
// two renames leaves a marker of an older generation, which means "nothing
// of this log is done yet" - true of a fresh log.
// At opening, a last line that is incomplete or whose CRC does not match (a
// write cut short) is cut off. The log is locked (flock) while open: one
// program at a time sends from a queue.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>

namespace orvek {

class ForwardQueue {
public:
    ForwardQueue() = default;
    ~ForwardQueue();
    ForwardQueue(const ForwardQueue&) = delete;
    ForwardQueue& operator=(const ForwardQueue&) = delete;

    // Opens (makes when missing) the queue at path; false with the reason.
    // notes gets what was repaired (a cut record), empty when nothing was.
    bool open(const QString& path, QString& why, QString* notes = nullptr);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Appends a frame's form body at the end; written, not yet synced.
    bool append(const QByteArray& body, QString& why);
    // Makes every append so far durable; cheap when there is nothing new.
    bool sync(QString& why);

    qsizetype size() const { return static_cast<qsizetype>(waiting_.size()); }
    bool empty() const { return waiting_.empty(); }
    // The oldest waiting frame's body.
    bool head(QByteArray& body, QString& why) const;
    // The oldest waiting frame is done with: the marker moves past it (and
    // the log is compacted when that is due).
    bool removeHead(QString& why);

    // Bytes of the log file, for the tests of compaction.
    qint64 logBytes() const { return end_; }

    // Compaction happens once the done part is at least this large (and
    // no smaller than what waits): 1 MiB unless a test says otherwise.
    void setCompactBytes(qint64 bytes) { compactBytes_ = bytes; }

private:
    struct Entry {
        qint64 offset;
        qint64 length;  // the body's, without the CRC and the line end
    };
    bool writeMarker(std::uint64_t generation, qint64 offset, QString& why);
    bool compact(QString& why);

    QString path_;
    int fd_ = -1;
    std::uint64_t generation_ = 1;
    qint64 headerBytes_ = 0;
    qint64 doneUpTo_ = 0;  // the marker's offset
    qint64 end_ = 0;
    bool unsynced_ = false;
    qint64 compactBytes_ = 1 << 20;
    std::deque<Entry> waiting_;
};

// CRC-32 (IEEE 802.3) of bytes, as the queue's lines carry it.
std::uint32_t queueCrc32(const char* data, std::size_t size);

}  // namespace orvek
