// The archive in one SQLite file on this machine (the tables are described
// in archive/archive.h).
#pragma once

#include "archive/archive.h"

struct sqlite3;

namespace orvek::archive {

class SqliteArchive final : public Archive {
public:
    // Archive::open for a path.
    static std::unique_ptr<Archive> open(const std::string& path, Mode mode, std::string& error);
    ~SqliteArchive() override;

    bool forEachFrame(const TimeRange& range, std::optional<FrameType> type,
                      const std::function<bool(const ArchivedFrame&)>& f, std::string& error) override;
    bool forEachValue(const TimeRange& range, SlotIndex slot, const std::function<void(std::int64_t timeMs, double value)>& f,
                      std::string& error) override;
    bool countFrames(const TimeRange& range, std::array<std::int64_t, kTypeCount + 1>& counts, std::string& error) override;
    std::optional<TimeRange> lastPass(std::int64_t gapMs, std::string& error) override;
    bool timeBounds(FrameType type, const TimeRange& range, std::optional<std::int64_t>& firstMs,
                    std::optional<std::int64_t>& lastMs, std::string& error) override;
    bool forEachMinuteRow(FrameType type, std::int64_t fromMinute, std::int64_t toMinute,
                          const std::function<void(const MinuteRow&)>& f, std::string& error) override;
    bool forEachFrameSources(const TimeRange& range,
                             const std::function<void(std::int64_t id, const std::vector<std::string>& sources)>& f,
                             std::string& error) override;
    std::unique_ptr<ArchiveWriter> makeWriter() override;

    sqlite3* db() const { return db_; }

private:
    SqliteArchive(std::string path, bool readOnly) : Archive(std::move(path), readOnly) {}
    sqlite3* db_ = nullptr;
};

// The SQLite connection of an archive kept in a file; null for a database.
// For the tests and tools that look at the file's tables themselves.
sqlite3* sqliteHandle(Archive& archive);

}  // namespace orvek::archive
