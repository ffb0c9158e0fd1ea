/*
 * Keeps an append-only log of frame bodies on disk, each line checked by a CRC-32, beside a marker
 * file that names how far the log is done. open() locks the log, checks or makes its header, and
 * scans the lines to rebuild the in-memory list of waiting entries (offset and length of each
 * body). It also cuts off a damaged tail. append() writes a line at end_, sync() makes it durable,
 * and head() reads the oldest waiting body back by offset. removeHead() moves the marker and, once
 * enough is done, calls compact() to copy the waiting lines into a log of the next generation.
 * open() must succeed before the other calls; fd_ < 0 is the closed state.
 */
#include "live/forward_queue.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvek {

namespace {

// The trailing space separates the magic from the generation; sizeof kMagic - 1 is its length
// without the terminating NUL, which is where the number starts.
constexpr char kMagic[] = "ORVEK-FORWARD-QUEUE 1 ";

// Reads the current errno, so it must come before any other call that may change it.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// For generation 1 the line is the magic, then "1", then a newline.
QByteArray headerLine(std::uint64_t generation) { return kMagic + QByteArray::number(generation) + '\n'; }

// Loops because write may store fewer bytes than asked. EINTR is retried; any other error returns
// false with errno left for errnoText().
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Rewinds first, so the whole file is read whatever the descriptor's position; the position is
// left at the end of the file.
bool readAll(int fd, QByteArray& out) {
    out.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0) return false;
    // A 64 KiB stack buffer per read.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, n);
    }
}

// The folder of a path synced, so that a rename in it is durable.
void syncFolder(const QString& path) {
    // When the last slash is missing or is the first character, "." is opened; otherwise the part
    // before the last slash.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray folder = QFile::encodeName(slash <= 0 ? QStringLiteral(".") : path.left(slash));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped without an error; callers get no result from this
    // step.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Each line is the body plus 10 bytes (space, 8 hex digits, newline), which removeHead() relies
// on. Example: body "a=1" becomes "a=1 " followed by its CRC and a newline, 13 bytes.
QByteArray recordLine(const QByteArray& body) {
    // Nine bytes: eight hex digits and the NUL that snprintf adds, which QByteArray(crc, 8) leaves
    // out.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", queueCrc32(body.constData(), static_cast<std::size_t>(body.size())));
    return body + ' ' + QByteArray(crc, 8) + '\n';
}

// Reads "<generation> <offset>" from the marker file; false when there is none.
bool readMarker(const QString& path, std::uint64_t& generation, qint64& offset) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // At most 64 bytes are read; surrounding whitespace, including the newline, is trimmed, and
    // exactly two space-separated fields are required.
    const QList<QByteArray> parts = f.read(64).trimmed().split(' ');
    if (parts.size() != 2) return false;
    bool ok1 = false, ok2 = false;
    generation = parts[0].toULongLong(&ok1);
    offset = parts[1].toLongLong(&ok2);
    // A negative offset or a field that is not a number counts as no marker.
    return ok1 && ok2 && offset >= 0;
}

}  // namespace

// Table-driven CRC-32 in reflected form, one table lookup per byte, starting from all ones and
// inverted at the end.
std::uint32_t queueCrc32(const char* data, std::size_t size) {
    // Built once, on the first call, as a function-local static.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Closing here syncs pending appends and releases the lock.
ForwardQueue::~ForwardQueue() { close(); }

void ForwardQueue::close() {
    if (fd_ < 0) return;
    // Pending appends are synced before closing so that a clean close loses none; the result is
    // not checked.
    if (unsynced_) ::fdatasync(fd_);
    ::close(fd_);  // the lock goes with it
    fd_ = -1;
    // Clearing the entries makes size() and empty() report an empty queue once closed.
    waiting_.clear();
    unsynced_ = false;
}

bool ForwardQueue::open(const QString& path, QString& why, QString* notes) {
    // An open queue is closed first, which syncs it and drops its lock.
    close();
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    // A missing log is made as an empty file, readable and writable by the owner only; the empty
    // case below turns it into a fresh log.
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        why = QStringLiteral("the forwarding queue %1 cannot be opened: %2").arg(path, errnoText());
        return false;
    }
    // The lock does not wait: a second program on the same path fails at once with EWOULDBLOCK.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK
                  ? QStringLiteral("the forwarding queue %1 is in use by another program").arg(path)
                  : QStringLiteral("the forwarding queue %1 cannot be locked: %2").arg(path, errnoText());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Every later failure closes the descriptor and so drops the lock, leaving the object closed.
    const auto fail = [&](const QString& text) {
        why = text;
        ::close(fd_);
        fd_ = -1;
        return false;
    };
    QByteArray data;
    if (!readAll(fd_, data)) return fail(QStringLiteral("the forwarding queue %1 cannot be read: %2").arg(path, errnoText()));

    // Only an empty file or one holding a prefix of the magic without a newline is rewritten; any
    // other content must carry a valid header.
    if (data.isEmpty() || (data.indexOf('\n') < 0 && QByteArray(kMagic).startsWith(data))) {
        // New, or made and cut before its header was whole.
        generation_ = 1;
        const QByteArray header = headerLine(generation_);
        // Truncated and rewritten from offset 0; a failure in any step leaves the object closed.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0 || !writeAll(fd_, header.constData(), static_cast<std::size_t>(header.size())) ||
            ::fdatasync(fd_) != 0)
            return fail(QStringLiteral("the forwarding queue %1 cannot be written: %2").arg(path, errnoText()));
        // Makes the new file's folder entry durable.
        syncFolder(path);
        data = header;
    }
    const qsizetype headerEnd = data.indexOf('\n');
    bool genOk = false;
    // genOk stays false when the first line lacks the magic or its generation is not a number, so
    // a foreign file is refused, not overwritten.
    if (headerEnd > 0 && data.startsWith(kMagic))
        generation_ = data.mid(qsizetype(sizeof kMagic - 1), headerEnd - qsizetype(sizeof kMagic - 1)).toULongLong(&genOk);
    if (!genOk) return fail(QStringLiteral("%1 is not a forwarding queue of this program").arg(path));
    // Includes the newline; the first frame starts here.
    headerBytes_ = headerEnd + 1;

    std::uint64_t markerGeneration = 0;
    qint64 markerOffset = 0;
    doneUpTo_ = headerBytes_;
    // A marker of another generation, as a crash during compaction leaves, is ignored. An offset
    // inside the header is raised to headerBytes_.
    if (readMarker(path + QStringLiteral(".sent"), markerGeneration, markerOffset) && markerGeneration == generation_)
        doneUpTo_ = std::max(markerOffset, headerBytes_);

    // Every whole line with its CRC right; the first that is not ends the log.
    waiting_.clear();
    qint64 at = headerBytes_;
    // Records whether doneUpTo_ falls exactly on a line start; a marker at the first frame already
    // does.
    bool markerOnLine = doneUpTo_ == headerBytes_;
    while (at < data.size()) {
        const qsizetype nl = data.indexOf('\n', at);
        if (nl < 0) break;
        // The space sits 9 bytes before the newline. Example: a line at 30 whose newline is at 42
        // has its space at 33 and a body of 3 bytes.
        const qsizetype space = nl - 9;
        // space < at means the line is shorter than a space, a CRC and a newline.
        if (space < at || data[space] != ' ') break;
        bool ok = false;
        const uint crc = data.mid(space + 1, 8).toUInt(&ok, 16);
        // The first bad line ends the scan; it and everything after it count as a damaged tail.
        if (!ok || crc != queueCrc32(data.constData() + at, static_cast<std::size_t>(space - at))) break;
        // Lines before the marker are done but stay in the file until compaction.
        if (at >= doneUpTo_) waiting_.push_back({at, space - at});
        at = nl + 1;
        if (at == doneUpTo_) markerOnLine = true;
    }
    // Truncating the damaged tail lets the next append start on a line boundary.
    if (at < data.size()) {
        if (notes)
            *notes = QStringLiteral("the forwarding queue %1 ended in %2 bytes of an unfinished frame, cut off")
                         .arg(path)
                         .arg(data.size() - at);
        if (::ftruncate(fd_, at) != 0 || ::fdatasync(fd_) != 0)
            return fail(QStringLiteral("the forwarding queue %1 cannot be repaired: %2").arg(path, errnoText()));
    }
    // The size of the valid log, and where append() writes next.
    end_ = at;
    if (!markerOnLine) {
        // A marker that points inside a line or past the log was not written
        // by this program: nothing can be taken as done.
        if (notes)
            *notes += (notes->isEmpty() ? QString() : QStringLiteral("; ")) +
                      QStringLiteral("the sent marker of %1 was not on a frame: every frame is sent again").arg(path);
        // The rescan can rely on a newline before end_, since every line there passed the CRC
        // check.
        doneUpTo_ = headerBytes_;
        waiting_.clear();
        for (qint64 p = headerBytes_; p < end_;) {
            const qsizetype nl = data.indexOf('\n', p);
            waiting_.push_back({p, nl - 9 - p});
            p = nl + 1;
        }
    }
    // Puts the file position after the last line, where append()'s writes go.
    if (::lseek(fd_, 0, SEEK_END) < 0) return fail(QStringLiteral("the forwarding queue %1 cannot be written: %2").arg(path, errnoText()));
    return true;
}

bool ForwardQueue::append(const QByteArray& body, QString& why) {
    if (fd_ < 0) {
        why = QStringLiteral("the forwarding queue is not open");
        return false;
    }
    // The line carries its CRC, so open() later accepts it only if it was written whole.
    const QByteArray line = recordLine(body);
    if (!writeAll(fd_, line.constData(), static_cast<std::size_t>(line.size()))) {
        why = QStringLiteral("the forwarding queue %1 cannot be written: %2").arg(path_, errnoText());
        // A part of the line written would end the log at the next opening;
        // the next append must not follow it.
        if (::ftruncate(fd_, end_) == 0) ::lseek(fd_, end_, SEEK_SET);
        return false;
    }
    // The body starts at the old end_; the line is 10 bytes longer than the body.
    waiting_.push_back({end_, body.size()});
    end_ += line.size();
    // Written but not durable until sync() or close().
    unsynced_ = true;
    return true;
}

bool ForwardQueue::sync(QString& why) {
    // No fdatasync when nothing was appended since the last sync.
    if (!unsynced_) return true;
    if (::fdatasync(fd_) != 0) {
        why = QStringLiteral("the forwarding queue %1 cannot be synced: %2").arg(path_, errnoText());
        return false;
    }
    unsynced_ = false;
    return true;
}

bool ForwardQueue::head(QByteArray& body, QString& why) const {
    if (waiting_.empty()) {
        why = QStringLiteral("the forwarding queue is empty");
        return false;
    }
    const Entry& e = waiting_.front();
    // Read with pread at the entry's offset, so the file position used by append() does not move;
    // a read of 0 bytes before the length is reached means the file is shorter than the entry.
    body.resize(e.length);
    qint64 got = 0;
    while (got < e.length) {
        const ssize_t n = ::pread(fd_, body.data() + got, static_cast<std::size_t>(e.length - got), e.offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = QStringLiteral("the forwarding queue %1 cannot be read: %2").arg(path_, n == 0 ? QStringLiteral("cut short") : errnoText());
            return false;
        }
        got += n;
    }
    return true;
}

bool ForwardQueue::writeMarker(std::uint64_t generation, qint64 offset, QString& why) {
    const QString marker = path_ + QStringLiteral(".sent");
    const QByteArray temp = QFile::encodeName(marker + QStringLiteral(".new"));
    // Example: generation 3, offset 120 gives "3 120\n".
    const QByteArray text = QByteArray::number(generation) + ' ' + QByteArray::number(offset) + '\n';
    // Written beside the marker under ".new" and renamed over it, so a reader sees either the old
    // marker or the new one whole.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && writeAll(fd, text.constData(), static_cast<std::size_t>(text.size())) && ::fdatasync(fd) == 0;
    // errno is kept across close so the message reports the failure of open, write or sync.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
    if (!ok || ::rename(temp.constData(), QFile::encodeName(marker).constData()) != 0) {
        why = QStringLiteral("the forwarding queue's marker %1 cannot be written: %2").arg(marker, errnoText());
        return false;
    }
    // A rename lost to a power cut would send the frame again.
    syncFolder(marker);
    return true;
}

bool ForwardQueue::removeHead(QString& why) {
    if (waiting_.empty()) {
        why = QStringLiteral("the forwarding queue is empty");
        return false;
    }
    const Entry e = waiting_.front();
    // Example: a 3-byte body at 30 gives 43, the start of the next line.
    const qint64 next = e.offset + e.length + 10;  // the space, the CRC and the line end
    // The marker moves before the entry leaves memory; if writing it fails, the frame stays at the
    // head.
    if (!writeMarker(generation_, next, why)) return false;
    waiting_.pop_front();
    doneUpTo_ = next;
    const qint64 done = doneUpTo_ - headerBytes_;
    // Due once the done bytes reach compactBytes_ and are no fewer than the bytes still waiting.
    // Example with 1 MiB: 1.2 MiB done and 0.3 MiB waiting compacts; 1.2 MiB done and 2 MiB
    // waiting does not.
    if (done >= compactBytes_ && done >= end_ - doneUpTo_) return compact(why);
    return true;
}

bool ForwardQueue::compact(QString& why) {
    // The waiting frames, as they are in the log, under a new header.
    QByteArray data;
    if (!readAll(fd_, data)) {
        why = QStringLiteral("the forwarding queue %1 cannot be read: %2").arg(path_, errnoText());
        return false;
    }
    const std::uint64_t generation = generation_ + 1;
    const QByteArray header = headerLine(generation);
    // The waiting lines are copied byte for byte, so their CRCs stay valid.
    const QByteArray rest = data.mid(doneUpTo_, end_ - doneUpTo_);
    const QByteArray temp = QFile::encodeName(path_ + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto failed = [&] {
        why = QStringLiteral("the forwarding queue %1 cannot be compacted: %2").arg(path_, errnoText());
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        return false;
    };
    // The new file is locked before its rename, so the lock is already held when the new log takes
    // the name.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, header.constData(), static_cast<std::size_t>(header.size())) ||
        !writeAll(fd, rest.constData(), static_cast<std::size_t>(rest.size())) || ::fsync(fd) != 0)
        return failed();
    // The rename replaces the log in one step; until it succeeds the old log and marker are
    // untouched.
    if (::rename(temp.constData(), QFile::encodeName(path_).constData()) != 0) return failed();
    syncFolder(path_);
    ::close(fd_);
    // Closing the old descriptor dropped its lock; the new one already holds its own.
    fd_ = fd;
    ::lseek(fd_, 0, SEEK_END);
    // Entries move back by the done part less the new header. Example: done up to 2000 with a
    // 30-byte header gives a shift of 1970, so an entry at 2000 moves to 30.
    const qint64 shift = doneUpTo_ - static_cast<qint64>(header.size());
    for (Entry& e : waiting_) e.offset -= shift;
    generation_ = generation;
    headerBytes_ = header.size();
    doneUpTo_ = headerBytes_;
    end_ -= shift;
    // Should this fail, the older marker means "nothing done" for the new
    // log, which is true.
    return writeMarker(generation_, doneUpTo_, why);
}

}  // namespace orvek
