/*
 * Handles the archive side of the command line: takes archive options one argument at a time,
 * checks how they combine, reads a time range out of an archive, and imports frames into one. A
 * caller passes each argument to takeArchiveOption, then calls archiveUsageProblem once all
 * arguments are in. After that it either calls readArchiveRange, which turns the range into frame
 * lines, per-type counts, limit results and CSV or TLM exports, or uses ArchiveImport.
 * ArchiveImport needs open or openQueued first, then any number of commit calls, then finish; a
 * queued import writes to a local file that a SharedArchiveSender forwards to the shared location.
 */
#include "cli/archive_command.h"

#include <unistd.h>

#include <algorithm>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/range_export.h"
#include "cli/limits_option.h"
#include "core/data_folder.h"
#include "core/decoder.h"
#include "export/csv_export.h"
#include "export/export_file.h"
#include "export/limits_csv.h"
#include "export/tlm_report.h"
#include "input/frame_log.h"

namespace orvek::cli {

namespace {
// How long the end of a session waits for its last frames to reach a shared archive.
constexpr std::int64_t kLastSendingMs = 10000;
}  // namespace

// Accepts both "--name value" and "--name=value"; for the separate form, i is moved onto the value
// so the caller skips it. For example "--out=run" matches "--out", and arg[5] is '=', so the value
// is "run". The second argument of parseRangeBound is true only for --to, so a bound is read as a
// range end there.
OptionTaken takeArchiveOption(int argc, char** argv, int& i, ArchiveRequest& request, std::string& why) {
    const std::string_view arg = argv[i];
    for (const std::string_view name : {"--archive", "--from", "--to", "--out", "--station"}) {
        std::string value;
        if (arg == name) {
            if (i + 1 >= argc) {
                why = std::string(name) + " needs a value";
                return OptionTaken::UsageError;
            }
            value = argv[++i];
        } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
            value = std::string(arg.substr(name.size() + 1));
        } else {
            continue;
        }
        if (value.empty()) {
            why = std::string(name) + " needs a value";
            return OptionTaken::UsageError;
        }
        if (name == "--archive") {
            request.path = value;
        } else if (name == "--out") {
            request.out = value;
        } else if (name == "--station") {
            request.station = value;
        } else {
            if (!archive::parseRangeBound(value, name == "--to")) {
                why = std::string(name) + " takes a UTC time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\", not \"" + value + "\"";
                return OptionTaken::UsageError;
            }
            (name == "--from" ? request.from : request.to) = value;
        }
        return OptionTaken::Taken;
    }
    return OptionTaken::NotArchiveOption;
}

// Returns an empty string when the options fit together, otherwise the first problem in the order
// checked. The --from/--to comparison dereferences parseRangeBound, so both bounds must already
// have passed takeArchiveOption.
std::string archiveUsageProblem(const ArchiveRequest& request, bool files, bool listening, bool csv, bool tlm) {
    const bool rangeOptions = request.from || request.to || request.out;
    if (request.path.empty()) {
        if (rangeOptions) return "--from, --to and --out go with --archive";
        return request.station ? "--station goes with --archive" : "";
    }
    if (request.station && !files && !listening) return "--station names the station receiving: with FILEs or --listen";
    if (listening && rangeOptions) return "--from, --to and --out read an archive: not with --listen";
    if (files && rangeOptions) return "--from, --to and --out read an archive: no FILE with them";
    if (!files && !listening && (csv || tlm) && !request.out) return "--out STEM is needed to write --csv or --tlm from an archive";
    if (request.from && request.to &&
        *archive::parseRangeBound(*request.from, false) > *archive::parseRangeBound(*request.to, true))
        return "--from is after --to";
    return "";
}

// Returns 1 when the archive cannot be opened, counted or read, or when the range is empty;
// returns usageError's result for a --record past the records read; otherwise returns 1 if any
// export failed, 3 if limits found red and nothing failed, and 0 if neither. Frame lines come
// first, then the type counts, limit results, CSV files and the TLM report.
int readArchiveRange(const ArchiveRequest& request, bool log, bool csv, bool tlm, int record,
                     const std::string& separator, const LimitSet* limits,
                     const std::function<void(std::string_view line)>& out,
                     const std::function<void(const std::string&)>& errorLine,
                     const std::function<int(const std::string&)>& usageError) {
    std::string error;
    auto archive = archive::Archive::open(request.path, archive::Archive::Mode::ReadOnly, error);
    if (!archive) {
        errorLine(error);
        return 1;
    }
    archive::TimeRange range;
    if (request.from) range.fromMs = archive::parseRangeBound(*request.from, false);
    if (request.to) range.toMs = archive::parseRangeBound(*request.to, true);

    // Sized kTypeCount + 1 so a type number indexes its own count directly; total sums every
    // element.
    std::array<std::int64_t, kTypeCount + 1> counts{};
    if (!archive->countFrames(range, counts, error)) {
        errorLine(error);
        return 1;
    }
    std::int64_t total = 0;
    for (const std::int64_t c : counts) total += c;
    if (total == 0) {
        errorLine(archive->location() + ": no archived frame in the range");
        return 1;
    }
    // The report shows one of the first 1000 records of each type, as a file
    // read does: a position past all of them is refused as it is there.
    if (record > 1) {
        // The largest per-type count, each capped at kHistoryCapacity, with element 0 skipped.
        // With counts 3 and 40, both under the cap, most is 40, so --record 41 is refused.
        std::int64_t most = 0;
        for (std::size_t t = 1; t < counts.size(); ++t)
            most = std::max(most, std::min<std::int64_t>(counts[t], kHistoryCapacity));
        if (record > most)
            return usageError("--record " + std::to_string(record) + " is beyond the " + std::to_string(most) +
                              (most == 1 ? " record" : " records") + " read (the most of a frame type)");
    }

    int status = 0;
    std::string line;
    if (log) {
        const bool read = archive->forEachFrame(range, std::nullopt, [&](const archive::ArchivedFrame& f) {
            line.clear();
            appendFrameLine(line, f.timeText, f.bytes);
            out(line);
            return true;
        }, error);
        if (!read) {
            errorLine(error);
            return 1;
        }
    }
    // Always seven lines: a type number past kTypeCount prints 0, so the output keeps the same
    // shape.
    for (int number = 1; number <= 7; ++number)
        out("type " + std::to_string(number) + ": " + std::to_string(number <= kTypeCount ? counts[static_cast<std::size_t>(number)] : 0));

    // The archive is never written over by an export.
    const std::vector<std::string> keep = {request.path};
    cli::LimitsOutcome limitsOutcome;
    if (limits) {
        // Every record of the range, not only those a file read would
        // hold, in the order the range is read: receive-time order.
        LimitChecker checker(*limits);
        if (!archive::checkRangeLimits(*archive, range, checker, error)) {
            errorLine(error);
            return 1;
        }
        limitsOutcome = cli::reportLimits(checker, separator, errorLine);
    }
    if (csv) {
        const auto results = archive::writeRangeCsvFiles(*archive, range, counts, *request.out, separator, keep,
                                                         [&](const ExportResult& r) { errorLine(r.statusText()); });
        for (const ExportResult& r : results)
            if (!r.ok) status = 1;
        // The limits CSV is written only when the CSV export produced results, under the same
        // stem.
        if (limits && !results.empty()) {
            const ExportResult r = writeFileSafely(*request.out + std::string(kLimitsCsvSuffix),
                                                   buildLimitsCsv(limitsOutcome.transitions, separator), keep);
            errorLine(r.statusText());
            if (!r.ok) status = 1;
        }
    }
    if (tlm) {
        // The report shows what decoding these frames from a file shows: the
        // first 1000 records of each type.
        auto store = std::make_unique<TelemetryStore>();
        auto decoder = std::make_unique<FrameDecoder>(*store);
        // Stored records per type. A frame of unknown type, or of a type that has reached
        // kHistoryCapacity, is skipped, but the walk goes on so later frames of other types still
        // count.
        std::array<int, kTypeCount> filled{};
        const bool read = archive->forEachFrame(range, std::nullopt, [&](const archive::ArchivedFrame& f) {
            if (f.type < 1 || f.type > kTypeCount || filled[static_cast<std::size_t>(f.type - 1)] >= kHistoryCapacity)
                return true;
            f.loadInto(decoder->buffer());
            decoder->setReceiveTime(f.timeText);
            // Only frames the decoder stored count towards the cap.
            if (decoder->decodeBuffer().result.status == DecodeStatus::Stored) ++filled[static_cast<std::size_t>(f.type - 1)];
            return true;
        }, error);
        if (!read) {
            errorLine(error);
            return 1;
        }
        const std::string report = buildTlmReport(storeCounts(*store), recordViewTexts(*store, record, separator));
        const ExportResult r = writeFileSafely(*request.out + ".tlm", report, keep);
        errorLine(r.statusText());
        if (!r.ok) status = 1;
    }
    // A failed export outranks red limits, so status 1 wins over 3.
    return status == 0 && limitsOutcome.red ? 3 : status;
}

std::string defaultStationName() {
    char name[256] = {};
    // The buffer is zeroed and gethostname gets one byte less than its size, so the last byte
    // stays NUL even if the name is cut short. A failed call or an empty name gives "station".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "station";
    return name;
}

// Opens the archive for writing and gives the writer the station name, defaulting to the host
// name. On failure, writer_ stays empty and commit and finish return false.
bool ArchiveImport::open(const std::string& path, const std::optional<std::string>& station,
                         const std::function<void(const std::string&)>& errorLine) {
    std::string error;
    archive_ = archive::Archive::open(path, archive::Archive::Mode::ReadWrite, error);
    if (!archive_) {
        errorLine(error);
        return false;
    }
    writer_ = archive_->makeWriter();
    writer_->setStation(station.value_or(defaultStationName()));
    return true;
}

bool ArchiveImport::openQueued(const std::string& location, const std::string& queuePath,
                               const std::optional<std::string>& station,
                               const std::function<void(const std::string&)>& errorLine) {
    std::error_code ignored;
    // Errors are ignored here: if the folder is still missing, open reports it.
    std::filesystem::create_directories(std::filesystem::path(queuePath).parent_path(), ignored);
    if (!open(queuePath, station, errorLine)) return false;
    archive::SharedSendingOptions options;
    options.filePath = queuePath;
    options.sharedLocation = location;
    options.station = station.value_or(defaultStationName());
    // The callback reports only changes: a pause with a reason not yet told, or the end of a
    // pause. Sending states are dropped, and a status equal to the last one is not repeated.
    sender_ = std::make_unique<archive::SharedArchiveSender>(
        std::move(options), [errorLine, last = std::string()](const archive::SharedSendingStatus& s) mutable {
            // Called from the sender's thread alone: last is its own.
            if (s.state == archive::SharedSendingStatus::State::Sending) return;
            const bool paused = s.state == archive::SharedSendingStatus::State::Paused;
            const std::string key = paused ? "paused " + s.why : std::to_string(static_cast<int>(s.state));
            if (key == last) return;
            // Worked out before last is overwritten, so it reflects the previous status.
            const bool wasPaused = last.rfind("paused ", 0) == 0;
            last = key;
            if (paused)
                errorLine("orvek-decode: " + archive::sharedSendingText(s, "the shared archive"));
            else if (wasPaused)
                errorLine("orvek-decode: frames are sent on to the shared archive again");
        });
    errorLine("orvek-decode: frames wait in " + queuePath + " and are sent on to " + sender_->location());
    return true;
}

// Empty when there is no known user data folder.
std::string defaultQueuePath() { return userDataFolderKnown() ? defaultArchiveFile() : std::string(); }

bool ArchiveImport::commit(const std::function<void(const std::string&)>& errorLine) {
    if (!writer_) return false;
    const bool ok = writer_->commit();
    // told_ makes the writer error appear at most once across all commits. After a successful
    // commit the sender is asked to look for new frames at once.
    if (!ok && !std::exchange(told_, true)) errorLine(writer_->error());
    if (ok && sender_) sender_->lookNow();
    return ok;
}

// Commits and prints how many frames were new and how many were already there. With a sender, it
// waits up to kLastSendingMs for the queue to empty, then stops the sender. The return value is
// the commit's result, not whether sending finished.
bool ArchiveImport::finish(const std::function<void(const std::string&)>& errorLine) {
    if (!writer_) return false;
    const bool ok = commit(errorLine);
    const auto plural = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); };
    errorLine(archive_->location() + ": " + plural(writer_->newFrames()) + " new, " + plural(writer_->framesAlreadyThere()) +
              " already there");
    if (sender_) {
        // The last frames are given a moment to go; what has not gone waits
        // in the file for the next sender, not lost.
        const bool sent = sender_->waitUntilSent(kLastSendingMs);
        // Taken before stopping, so the message reflects the state at the end of the wait.
        const archive::SharedSendingStatus s = sender_->status();
        // A server that stopped answering in the middle of a piece does not
        // keep the program from ending: the sender is let go of with it.
        if (!sender_->stopWithin(kLastSendingMs) && sender_->abandon()) (void)sender_.release();
        sender_.reset();
        if (sent)
            errorLine("orvek-decode: every frame is in the shared archive");
        else
            errorLine("orvek-decode: " + archive::sharedSendingText(s, "the shared archive") + "; " +
                      (s.waiting > 0 ? std::to_string(s.waiting) + " frames" : std::string("the frames")) + " wait in " +
                      archive_->location() + " and are sent on by the next session or the window");
    }
    return ok;
}

}  // namespace orvek::cli
