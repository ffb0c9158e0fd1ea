// The logic of the two open commands without the window: reset the counts,
// read the chosen files in sorted order, produce the seven summary lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"
#include "input/input_detection.h"
#include "input/input_kind.h"

namespace orvek {

// What the open commands of one run share: the decoder every frame goes
// through, whose frame buffer and receive time carry from file to file and
// from command to command (a live session and an archive load go through it
// too), the store it fills, and what the exports need to know of the inputs.
struct OpenState {
    explicit OpenState(TelemetryStore& store) : decoder(store) {}
    OpenState(const OpenState&) = delete;
    OpenState& operator=(const OpenState&) = delete;

    TelemetryStore& store() const { return decoder.store(); }
    // Adds a file to filesRead, once.
    void noteFileRead(const std::string& path);

    FrameDecoder decoder;
    // The last input read (a file, the capture file of a live session, an
    // archive); the exports are named after it. Empty before the first.
    std::string inputPath;
    // Every file name read in this run (never cleared): no export may replace one of them.
    std::vector<std::string> filesRead;
};

struct OpenHooks {
    // Before each file: index from 1, of total. The window shows the path and
    // lets pending events run.
    std::function<void(const std::string& path, int index, int total)> beforeFile;
    // After each file, read or not: the window shows its frame log and
    // statistics, selects the slot it shows after reading and refreshes.
    std::function<void(const FileOutcome& outcome)> afterFile;
    // While a file is read: after every piece (bytes read of the file's size,
    // 0 when unknown), for every file of a folder and every 1024 frames
    // decoded after reading. Answering false cancels the command there: what
    // was read stays, the files after it are not read.
    ReadProgressHook progress;
};

struct OpenResult {
    std::vector<FileOutcome> files;         // in the order of the file list
    std::vector<std::string> summaryLines;  // "type 1: 12" ... "type 7: 0"
    int satnogsInputs = 0;                  // inputs whose frames were decoded together

    int duplicatesDropped() const;
    bool cancelled = false;  // the progress hook stopped the command; `files` holds those read
    int filesToRead = 0;     // files the command was given
    int filesRead = 0;       // files read whole before the cancel
    std::string inPart;      // what was read in part when cancelled: a file's name, or "3 SatNOGS files"
    std::string stoppedAt;   // where in it the reading stopped, when its reader tells: "after line 12"

    // "reading cancelled: 1 of 3 files read, b.csv in part (stopped after line
    // 12)"; empty when not cancelled.
    std::string cancelNote() const;

    bool lostData() const;
    // Everything that could not be read, was skipped or not stored, and what
    // was read as expected (dropped duplicates, notes), one line each.
    std::vector<std::string> problems() const;
    // The same split: the lines of lost data (a warning), and those told for
    // information only.
    std::vector<std::string> lossLines() const;
    std::vector<std::string> informationLines() const;

private:
    std::vector<std::string> lines(std::vector<std::string> (FileOutcome::*of)() const, bool withTotal) const;
};

// The path made absolute as the system resolves it: a relative path is put
// after the current folder; "." parts and repeated "/" are dropped, ".." parts
// stay, since "link/.." is not the folder that holds the link. "-" (standard
// input) stays as it is.
std::string absoluteInputPath(const std::string& path);

// Paths in the order of the file list: ascending, letter case not significant.
std::vector<std::string> sortedPaths(std::vector<std::string> paths);

std::vector<std::string> summaryLines(const TelemetryStore& store);

// Reads one input (see resolveInput) with the reader of its kind, setting
// the current input path first. The open command reads every input that is
// not a SatNOGS one through here, telling its progress; the path "-" is
// standard input.
FileOutcome readInputFile(OpenState& state, const ResolvedInput& input, FrameLog& log,
                          ReadProgress* progress = nullptr);

// Resets the counts, then reads the files (already in list order) one after
// the other, and gives the summary lines. The frames of all SatNOGS inputs
// (CSV, JSON, demoddata folders) are gathered first and decoded together at
// the place of the first of them in the list: oldest first across the
// inputs, the same bytes received within 60 s counted once. The hooks see
// the files in the order they are read (the SatNOGS inputs one after the
// other, each afterFile once all of them are decoded), with their index in
// the list. The input path is the last file of the list afterwards.
OpenResult runOpenCommand(OpenState& state, const std::vector<InputFile>& files, FrameLog& log,
                          const OpenHooks& hooks = {});
// The same with every path read as one kind.
OpenResult runOpenCommand(OpenState& state, InputKind kind, const std::vector<std::string>& paths, FrameLog& log,
                          const OpenHooks& hooks = {});

}  // namespace orvek
