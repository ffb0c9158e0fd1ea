// orvek-decode --archive: the frames of the files read added to an archive,
// or, without files, a time range of an archive read back as the frame log,
// the CSV files of every record and the TLM report.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/shared_sender.h"
#include "core/limits.h"

namespace orvek::cli {

struct ArchiveRequest {
    std::string path;  // empty: no archive; a file's path or a PostgreSQL URI
    std::optional<std::string> from, to, out;
    std::optional<std::string> station;  // the receiving station's name (default: the host name)
};

enum class OptionTaken { NotArchiveOption, Taken, UsageError };

// Takes --archive PATH, --from TIME, --to TIME, --out STEM and --station NAME (also as
// --name=value) at argv[i], moving i past a separate value. On a usage
// error, why says what is wrong.
OptionTaken takeArchiveOption(int argc, char** argv, int& i, ArchiveRequest& request, std::string& why);

// What the options allow together; empty when they fit. files: whether any
// FILE was given; listening: --listen.
std::string archiveUsageProblem(const ArchiveRequest& request, bool files, bool listening, bool csv, bool tlm);

// Reads the range: the frame log to standard output (when log), the summary
// lines with every record of the range counted, the limits check of every
// record of the range (when limits; its transitions to errorLine and, with
// csv, STEM_limits.csv), the CSV files and the report. Returns the exit
// status (3 when a parameter was red and nothing failed); a report position
// past the records of the range is a usage error, given to usageError
// before anything is written.
int readArchiveRange(const ArchiveRequest& request, bool log, bool csv, bool tlm, int record,
                     const std::string& separator, const LimitSet* limits,
                     const std::function<void(std::string_view line)>& out,
                     const std::function<void(const std::string&)>& errorLine,
                     const std::function<int(const std::string&)>& usageError);

// An archive the frames of the files read are added to, as a frame sink of
// the store, told once if it cannot be.
class ArchiveImport {
public:
    // False (the reason told) when the archive cannot be written. station:
    // the name each delivery is recorded with; none: the host name.
    bool open(const std::string& path, const std::optional<std::string>& station,
              const std::function<void(const std::string&)>& errorLine);
    // A live session's frames for a shared archive (location): written to
    // the archive file queuePath first and sent on from there by a sender
    // thread, so that a server away, slow or gone in the middle loses none;
    // what it has not had when the session ends is sent by the next sender
    // of that file. Each change of how the sending stands is told.
    bool openQueued(const std::string& location, const std::string& queuePath, const std::optional<std::string>& station,
                    const std::function<void(const std::string&)>& errorLine);
    FrameSink* sink() { return writer_.get(); }
    // Writes what is gathered so far; a failure is told once (here or by finish).
    bool commit(const std::function<void(const std::string&)>& errorLine);
    // Writes what is left and tells how many frames were new and how many
    // already there. False when something was not archived.
    bool finish(const std::function<void(const std::string&)>& errorLine);

private:
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::ArchiveWriter> writer_;
    bool told_ = false;  // the writer's failure was said
    std::unique_ptr<archive::SharedArchiveSender> sender_;
};

// The archive file a live session's frames for a shared archive wait in:
// defaultArchiveFile(), $XDG_DATA_HOME/orvek-telemetry-decoder/archive.sqlite
// (~/.local/share when unset), the window's own archive file. Empty when
// neither XDG_DATA_HOME nor HOME is set: there is no data folder then.
std::string defaultQueuePath();

// The station name when none is given: the host name ("station" without one).
std::string defaultStationName();

}  // namespace orvek::cli
