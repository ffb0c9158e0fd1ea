/*
 * Turns a FileOutcome's counters and notes into totals, a loss flag and the message lines shown to
 * the user. problems, lossLines and informationLines all come from one builder, outcomeLines,
 * which picks lines by two flags. They therefore share one wording and one order, and problems is
 * the other two interleaved in that order.
 */
#include "input/file_outcome.h"

#include "core/catalogue.h"

namespace orvek {

int FileOutcome::notStoredTotal() const {
    int total = 0;
    // Sums the frames of every type that were not stored.
    for (int n : notStored) total += n;
    return total;
}

bool FileOutcome::lostData() const {
    // True when anything in the file was not taken in; dropped duplicates and notes never make it
    // true.
    return !readable || !recognised || noFrameFound || oversizedPieces > 0 || notStoredTotal() > 0 ||
           skippedEntries > 0 || !unreadRest.empty();
}

namespace {

// The lines of an outcome that tell of lost data (loss) and of what was read
// as expected (information), in one order.
std::vector<std::string> outcomeLines(const FileOutcome& o, bool loss, bool information) {
    const std::string& path = o.path;
    std::vector<std::string> lines;
    // Not recognised and not readable are tested separately, so one outcome can give both lines,
    // in this order.
    if (loss && !o.recognised) lines.push_back(path + ": not a recognised telemetry file: skipped");
    if (loss && !o.readable) lines.push_back(path + ": could not be read: " + o.error);
    if (loss && o.noFrameFound)
        lines.push_back("no frame found in " + path + (o.looksLike.empty() ? "" : ": it looks like " + o.looksLike));
    // Each skip note gets its own line, and entries beyond the notes share one summary line: 25
    // skipped with 20 notes adds "5 more could not be read and were skipped".
    if (loss)
        for (const std::string& n : o.skipNotes) lines.push_back(path + ": " + n);
    if (loss && o.skippedEntries > static_cast<int>(o.skipNotes.size()))
        lines.push_back(path + ": " + std::to_string(o.skippedEntries - static_cast<int>(o.skipNotes.size())) +
                        " more could not be read and were skipped");
    if (loss && !o.unreadRest.empty()) lines.push_back(path + ": " + o.unreadRest);
    // Duplicates and notes are information: they appear in problems and informationLines but never
    // in lossLines.
    if (information && o.duplicatesDropped > 0)
        lines.push_back(path + ": " + std::to_string(o.duplicatesDropped) +
                        (o.duplicatesDropped == 1 ? " duplicate frame" : " duplicate frames") +
                        " dropped (the same bytes received within " + std::to_string(kDuplicateWindowSeconds) +
                        " s of each other count once)");
    if (information)
        for (const std::string& n : o.notes) lines.push_back(path + ": " + n);
    if (loss && o.oversizedPieces > 0)
        lines.push_back(path + ": " + std::to_string(o.oversizedPieces) +
                        (o.oversizedPieces == 1 ? " frame was" : " frames were") +
                        " skipped: longer than the " + std::to_string(kFrameBufferSize) + "-byte frame buffer");
    for (const FrameType type : kAllFrameTypes) {
        const int n = o.notStored[typeIndex(type)];
        // One line per type with unstored frames, in kAllFrameTypes order.
        if (loss && n > 0)
            lines.push_back(path + ": " + std::to_string(n) + (n == 1 ? " frame" : " frames") + " of " +
                            std::string(typeHeading(type)) + " not stored: its history already holds " +
                            std::to_string(kHistoryCapacity) + " records");
    }
    if (loss && o.truncatedBlocks > 0)
        lines.push_back(path + ": " + std::to_string(o.truncatedBlocks) +
                        (o.truncatedBlocks == 1 ? " dump was" : " dumps were") +
                        " cut at the end of the " + std::to_string(kFrameBufferSize) + "-byte frame buffer");
    return lines;
}

}  // namespace

// Both flags set: every line, loss and information interleaved in the builder's order.
std::vector<std::string> FileOutcome::problems() const { return outcomeLines(*this, true, true); }
std::vector<std::string> FileOutcome::lossLines() const { return outcomeLines(*this, true, false); }
std::vector<std::string> FileOutcome::informationLines() const { return outcomeLines(*this, false, true); }

std::string FileOutcome::notUiFramesLine() const {
    // Empty when no frame was outside the UI form; otherwise a line such as "3 of 10 frames are
    // not AX.25 UI frames…", out of all data frames.
    if (notUiFrames == 0) return {};
    return path + ": " + std::to_string(notUiFrames) + " of " + std::to_string(dataFrames) +
           " frames are not AX.25 UI frames (control 03, PID F0, callsign addresses): decoded all the same,"
           " their values are most likely meaningless";
}

}  // namespace orvek
