/*
 * Holds the archive code shared by both back ends: the frame digest, time texts and range bounds,
 * rebuilding a decoder buffer from archived bytes, reading one slot's scaled value, picking the
 * back end by location, and the writer's gathering. The writer turns each decoded, skipped or
 * given frame into a Pending record whose bytes, time text, source and station sit in shared
 * buffers. It hands the piece to the back end's writePiece once kPieceFrames are gathered or on
 * commit. A failed write keeps the piece and sets error_; every frame call then returns at once
 * until retry clears it.
 */
#include "archive/archive.h"

#include <algorithm>
#include <chrono>

#include "archive/postgres_archive.h"
#include "archive/sqlite_archive.h"
#include "core/catalogue.h"
#include "core/field_readers.h"

namespace orvek::archive {

namespace {

// The digest kept in the file, so fixed for good: FNV-1a's constants over
// the bytes taken eight at a time as little-endian words, each word mixed
// in, then the last bytes one at a time. A byte at a time cost more than
// any SQLite work per frame.
std::uint64_t wordDigest(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    // The length is mixed into the seed, so inputs of different lengths start from different
    // states.
    std::uint64_t h = 0xcbf29ce484222325ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        // k runs from 7 down, so p[i] ends up as the lowest byte of the word: a little-endian read
        // on any machine.
        for (int k = 7; k >= 0; --k) w = w << 8 | p[i + static_cast<std::size_t>(k)];
        h = (h ^ w) * kPrime;
        // Folds high bits back into the low ones after each word's multiply.
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * kPrime;
    return h;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::int64_t frameDigest(std::span<const std::uint8_t> bytes) {
    return static_cast<std::int64_t>(wordDigest(bytes.data(), bytes.size()));
}

void assignTimeText(std::string& text, std::optional<std::string_view> stored, std::optional<std::int64_t> timeMs) {
    if (stored) text.assign(*stored);
    else if (timeMs) text = formatUtcTimeOfMs(*timeMs);
    else text.clear();
}

std::optional<std::int64_t> parseRangeBound(std::string_view text, bool upper) {
    if (text.size() == 10) {
        const auto s = parseUtcTime(std::string(text) + " 00:00:00");
        if (!s) return std::nullopt;
        // A 10-character date as an upper bound adds 86 399 999 ms, the day's last millisecond; as
        // a lower bound it is its midnight.
        return s->seconds * 1000 + (upper ? 86400 * 1000 - 1 : 0);
    }
    // Otherwise only "YYYY-MM-DD HH:MM:SS" is taken: 19 characters with the space at index 10.
    if (text.size() != 19 || text[10] != ' ') return std::nullopt;
    const auto s = parseUtcTime(text);
    if (!s) return std::nullopt;
    // A leap second 23:59:60 lies after the whole of 23:59:59.
    return s->seconds * 1000 + (upper || s->leapSecond ? 999 : 0);
}

void ArchivedFrame::loadInto(FrameBuffer& frame) const {
    frame.bytes.fill(0);
    // Index 0 is the command byte and stays 0 from the fill, so bytes and tail share the rest.
    const std::size_t room = frame.bytes.size() - 1;
    const std::size_t n = std::min(bytes.size(), room);
    std::copy_n(bytes.data(), n, frame.bytes.data() + 1);
    // The tail goes right after the bytes, clipped to what room is left.
    std::copy_n(tail.data(), std::min(tail.size(), room - n), frame.bytes.data() + 1 + n);
    // count covers the frame's bytes only, not the tail.
    frame.count = static_cast<std::int16_t>(n);
}

SlotValueReader::SlotValueReader(SlotIndex slot) : slot_(slot), field_(fieldOfSlot(slot)), type_(typeOfSlot(slot)) {
    if (field_)
        end_ = std::min<std::size_t>(static_cast<std::size_t>(field_->offset + fieldWidth(field_->encoding)), buffer_.bytes.size());
}

bool SlotValueReader::valid(std::string& why) const {
    if (field_ && type_) return true;
    why = "no parameter in slot " + std::to_string(slot_);
    return false;
}

double SlotValueReader::value(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tail) {
    // Only the field's bytes matter: the buffer keeps zeros elsewhere.
    const auto put = [&](std::span<const std::uint8_t> b, std::size_t at) {
        // Copies only within [at, end_) but returns at plus the full size, so the tail lands where
        // the decoder had it: 20 bytes from index 1 put the tail at 21.
        if (at < end_ && !b.empty()) std::copy_n(b.data(), std::min(b.size(), end_ - at), buffer_.bytes.data() + at);
        return at + b.size();
    };
    // Only indices before end_ are zeroed, as nothing beyond them is read.
    std::fill_n(buffer_.bytes.data(), end_, std::uint8_t{0});
    put(tail, put(bytes, 1));
    return applyScale(readField(buffer_, field_->offset, field_->encoding), field_->scale);
}

bool Archive::isDatabaseLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Archive> Archive::open(const std::string& location, Mode mode, std::string& error,
                                       ArchiveFailure* failure) {
    ArchiveFailure why = ArchiveFailure::None;
    auto archive = isDatabaseLocation(location) ? PostgresArchive::open(location, mode, error, why)
                                                : SqliteArchive::open(location, mode, error);
    // SqliteArchive::open reports no kind, so each of its refusals counts as Final.
    if (!archive && why == ArchiveFailure::None) why = ArchiveFailure::Final;
    if (failure) *failure = why;
    return archive;
}

Archive::~Archive() = default;

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::frameDecoded(const DecodedFrame& decoded) {
    if (!error_.empty()) return;
    const FrameBuffer& frame = decoded.buffer;
    Pending p;
    // A frame the decoder ignored is stored with type 0.
    p.type = decoded.result.status == DecodeStatus::Ignored ? 0 : typeNumber(decoded.result.type);
    const int count = static_cast<int>(decoded.bytes().size());
    const int read = decodedLength(frame);
    p.bytesAt = bytes_.size();
    p.bytesSize = static_cast<std::uint32_t>(count);
    // read counts the command byte at index 0: read 60 with 40 bytes gives a tail of 19; a decoder
    // that read less than the frame gives 0.
    p.tailSize = static_cast<std::uint32_t>(std::max(0, read - (count + 1)));
    bytes_.insert(bytes_.end(), frame.bytes.begin() + 1, frame.bytes.begin() + 1 + count + p.tailSize);

    const std::string_view text = decoded.receiveTime;
    if (const auto seconds = parseUtcTime(text)) {
        p.timeMs = receiveMs(*seconds, decoded.receiveTimeMs);
        // A leap second keeps its text. parseUtcTime takes fixed-width
        // digits only: a text it reads with a space after the date is the
        // one formatUtcTime writes.
        p.hasTimeText = text[10] != ' ' || seconds->leapSecond;
    } else {
        // A text parseUtcTime cannot read is kept as given, with no time.
        p.hasTimeText = !text.empty();
    }
    if (p.hasTimeText) {
        p.timeTextAt = static_cast<std::uint32_t>(text_.size());
        p.timeTextSize = static_cast<std::uint32_t>(text.size());
        text_ += text;
    }
    p.arrivedMs = nowMs();
    addPending(p, source_.empty() ? std::string(decoded.source) : source_, station_);
}

void ArchiveWriter::frameSkipped(const SkippedFrame& frame) {
    if (!error_.empty()) return;
    // Never new: the frame it repeats was handed on before it, within the window.
    Pending p;
    // receivedAt is in seconds; the repeat's time serves only to find the frame it repeats.
    p.timeMs = frame.receivedAt * 1000;
    p.sourceOnly = true;
    p.bytesAt = bytes_.size();
    p.bytesSize = static_cast<std::uint32_t>(frame.bytes.size());
    bytes_.insert(bytes_.end(), frame.bytes.begin(), frame.bytes.end());
    p.arrivedMs = nowMs();
    addPending(p, source_.empty() ? std::string(frame.source) : source_, station_);
}

void ArchiveWriter::storeFrame(const FrameToStore& frame) {
    if (!error_.empty()) return;
    Pending p;
    p.timeMs = frame.timeMs;
    p.type = frame.type;
    p.sourceOnly = frame.repeat;
    p.bytesAt = bytes_.size();
    p.bytesSize = static_cast<std::uint32_t>(frame.bytes.size());
    // A repeat keeps no tail: it adds a source, never a frame.
    p.tailSize = frame.repeat ? 0 : static_cast<std::uint32_t>(frame.tail.size());
    bytes_.insert(bytes_.end(), frame.bytes.begin(), frame.bytes.end());
    if (!frame.repeat) bytes_.insert(bytes_.end(), frame.tail.begin(), frame.tail.end());
    // The text a frame read back gets from its time is not kept twice.
    p.hasTimeText = !frame.timeText.empty() && (!frame.timeMs || frame.timeText != formatUtcTimeOfMs(*frame.timeMs));
    if (p.hasTimeText) {
        p.timeTextAt = static_cast<std::uint32_t>(text_.size());
        p.timeTextSize = static_cast<std::uint32_t>(frame.timeText.size());
        text_ += frame.timeText;
    }
    p.arrivedMs = frame.arrivedMs.value_or(nowMs());
    addPending(p, frame.source, frame.station.empty() ? station_ : frame.station);
}

void ArchiveWriter::addPending(Pending p, const std::string& source, const std::string& station) {
    // Names are compared with the last one only: runs of one source share an index, and a source
    // that returns after another gets a new entry.
    if (sources_.empty() || sources_.back() != source) sources_.push_back(source);
    p.sourceIndex = static_cast<std::uint32_t>(sources_.size() - 1);
    if (stations_.empty() || stations_.back() != station) stations_.push_back(station);
    p.stationIndex = static_cast<std::uint32_t>(stations_.size() - 1);
    pending_.push_back(p);
    // A failed flush here sets error_; the frame calls then return early, so the piece stops
    // growing.
    if (pending_.size() >= kPieceFrames) flush();
}

// Once writing has failed, commit returns false without trying again.
bool ArchiveWriter::commit() { return error_.empty() && flush(); }

bool ArchiveWriter::retry() {
    error_.clear();
    failure_ = Failure::None;
    return flush();
}

bool ArchiveWriter::flush() {
    // An empty piece counts as written.
    if (pending_.empty()) return true;
    std::int64_t added = 0, there = 0;
    std::string why;
    Failure failure = Failure::Final;
    // A piece that failed stays pending as it was, for a retry.
    if (!writePiece(added, there, why, failure)) {
        // location() holds no password, so this text can be shown.
        error_ = why.empty() ? archive_.location() + " could not be written" : why;
        failure_ = failure == Failure::None ? Failure::Final : failure;
        return false;
    }
    newFrames_ += added;
    alreadyThere_ += there;
    // The buffers are cleared only after a good write, so retry writes the same piece again.
    clearPiece();
    return true;
}

void ArchiveWriter::clearPiece() {
    pending_.clear();
    bytes_.clear();
    text_.clear();
    sources_.clear();
    stations_.clear();
}

}  // namespace orvek::archive
