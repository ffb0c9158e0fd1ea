// Limits: a red-low, yellow-low, yellow-high and red-high value per
// parameter, read from a plain text file, and the checker that follows each
// parameter's state over records in receive-time order.
//
// The file, one parameter a line ("#" starts a comment, to the end of the line):
//
//     # parameter        red_low  yellow_low  yellow_high  red_high  [persistence]  [off]
//     PM_Voltage_Mb      6000     6600        8400         8600      2
//     TT_TEMP_1#224      -        -           60           70                     off
//
// "-" is no limit on that side. Values are in the units the window shows
// (the scaled values), written with "." as the decimal separator. A name the
// catalogue gives to several slots is written NAME#SLOT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace orvek {

// The state of one value. INVALID is a value that is not a finite number:
// never GREEN, and neither yellow nor red.
enum class LimitState : std::uint8_t { Green, YellowLow, YellowHigh, RedLow, RedHigh, Invalid };

// "GREEN", "YELLOW_LOW", "YELLOW_HIGH", "RED_LOW", "RED_HIGH", "INVALID".
std::string_view limitStateName(LimitState state);

inline bool isRed(LimitState s) { return s == LimitState::RedLow || s == LimitState::RedHigh; }
inline bool isYellow(LimitState s) { return s == LimitState::YellowLow || s == LimitState::YellowHigh; }

// How bad a state is, for "worst": GREEN 0, INVALID 1, yellow 2, red 3. A
// value out of limits says more than a value that is missing.
int limitSeverity(LimitState state);

inline constexpr double kNoLowLimit = -std::numeric_limits<double>::infinity();
inline constexpr double kNoHighLimit = std::numeric_limits<double>::infinity();

// The four limits of a side that has none read as minus or plus infinity.
struct ParameterLimits {
    SlotIndex slot = 0;
    double redLow = kNoLowLimit;
    double yellowLow = kNoLowLimit;
    double yellowHigh = kNoHighLimit;
    double redHigh = kNoHighLimit;
    int persistence = 1;  // records in a row that must agree before the state changes
    bool enabled = true;  // false: "off", kept in the file but not checked
    int line = 0;         // its line in the file it came from; 0 when made otherwise

    bool hasAnyLimit() const {
        return redLow != kNoLowLimit || yellowLow != kNoLowLimit || yellowHigh != kNoHighLimit ||
               redHigh != kNoHighLimit;
    }
    bool operator==(const ParameterLimits&) const = default;
};

// The state of a value: at or below red_low RED_LOW, else at or below
// yellow_low YELLOW_LOW, the high side mirrored, otherwise GREEN; a NaN or an
// infinity INVALID.
LimitState classifyValue(const ParameterLimits& limits, double value);

// The names of the four limits as the file's heading writes them.
inline constexpr std::array<std::string_view, 4> kLimitNames{"red_low", "yellow_low", "yellow_high", "red_high"};

// A limit a value crossed: its name (one of kLimitNames) and value; an empty
// name when none was (a change to or from INVALID).
struct CrossedLimit {
    std::string_view name;
    double value = 0;
};

// The limit between a state and GREEN: red_low for RED_LOW, yellow_low for
// YELLOW_LOW and so on; none for GREEN and INVALID.
CrossedLimit limitOfState(const ParameterLimits& limits, LimitState state);

// The limit a value crossed going from one state to another: the one next to
// the new state on the way from the old one.
CrossedLimit crossedLimit(const ParameterLimits& limits, LimitState from, LimitState to);

// The limits of a file, in the order of its lines; at most one entry a slot.
struct LimitSet {
    std::vector<ParameterLimits> entries;

    const ParameterLimits* find(SlotIndex slot) const;
    bool empty() const { return entries.empty(); }
};

// An error of a limits file: its line (1 upwards; 0 for the file as a whole)
// and why.
struct LimitsError {
    int line = 0;
    std::string reason;
};

// A loaded file. When errors is not empty, ok is false and limits is empty:
// a file with errors is not used at all.
struct LimitsLoad {
    bool ok = false;
    LimitSet limits;
    std::vector<LimitsError> errors;
};

// Larger files are refused unread: a file of every parameter with comments
// is about 20 KB.
inline constexpr std::uintmax_t kMaxLimitsFileSize = std::uintmax_t{1} << 20;
// Longer lines are refused (and not quoted back).
inline constexpr std::size_t kMaxLimitsLineLength = 4096;

// Checks every line of a file's text and reports every error. An empty text
// (or one of comments only) is a valid file of no limits. CR LF line ends and
// a UTF-8 byte-order mark are accepted.
LimitsLoad parseLimitsText(std::string_view text);

// Reads and parses the file at path; never reads more than
// kMaxLimitsFileSize + 1 bytes of it.
LimitsLoad loadLimitsFile(const std::string& path);

// The name a limits file gives a slot: its catalogue name, or NAME#SLOT when
// the catalogue gives that name to more than one slot.
std::string parameterAddress(SlotIndex slot);

// The slot of a name as a limits file writes it, or why there is none.
struct AddressLookup {
    std::optional<SlotIndex> slot;
    std::string error;
};
AddressLookup slotOfAddress(std::string_view address);

// The text of a limits file holding these entries, with the format's heading:
// what the window writes back. Loading it gives the same entries.
std::string limitsFileText(const LimitSet& limits);

// Every parameter in slot order with "-" limits and its unit and description
// in a comment, grouped by frame type: a file for a user to fill in. It loads
// without errors and sets no limits.
std::string limitsTemplateText();

// $XDG_CONFIG_HOME/orvek-telemetry-decoder/limits.txt, or
// ~/.config/orvek-telemetry-decoder/limits.txt when XDG_CONFIG_HOME is unset
// or not an absolute path; empty when neither can be found.
std::string defaultLimitsPath();

// ---------------------------------------------------------------------------
// The checker.

// A record of the store: its type and place (1 to 1000) in the type's history.
struct RecordPlace {
    FrameType type = FrameType::General;
    int n = 0;
    bool operator==(const RecordPlace&) const = default;
};

// A change of a parameter's state, made by the record at `place`.
struct LimitTransition {
    ShortText<kTimestampLength> time;  // the record's receive time, possibly empty
    RecordPlace place;
    SlotIndex slot = 0;
    LimitState from = LimitState::Green;
    LimitState to = LimitState::Green;
    double value = 0;  // the value of the record that made the change
    CrossedLimit limit;
};

// A parameter that left GREEN in the records checked.
struct LimitSummary {
    SlotIndex slot = 0;
    LimitState worst = LimitState::Green;
    double worstValue = 0;  // the most extreme value seen in the worst state
    CrossedLimit limit;     // the limit of the worst state
    int records = 0;        // records in which its state was not GREEN
    std::string firstTime;  // receive time of the first and the last of them
    std::string lastTime;
    RecordPlace first;       // the first of them
    RecordPlace worstPlace;  // the record of the worst value
    bool wasInvalid = false;  // INVALID in at least one record
};

// Follows the state of every enabled parameter that has a limit. Each
// parameter starts GREEN; a state changes only after `persistence` records
// in a row agree on a new one. The state of a record is the state so
// confirmed, and so are the summaries and counts.
class LimitChecker {
public:
    explicit LimitChecker(const LimitSet& limits);

    // Checks the slots of one record of its type; records are to come in
    // receive-time order.
    void check(RecordPlace place, const TelemetryRecord& record);

    const std::vector<LimitTransition>& transitions() const { return transitions_; }
    // Every parameter that left GREEN, in slot order.
    std::vector<LimitSummary> summaries() const;
    // The state a parameter is in now (GREEN for one not checked).
    LimitState state(SlotIndex slot) const;

    int recordsChecked() const { return recordsChecked_; }
    // Records with at least one parameter yellow or red after they were checked.
    int recordsOutOfLimits() const { return recordsOutOfLimits_; }
    // Records with at least one parameter INVALID after they were checked.
    int recordsInvalid() const { return recordsInvalid_; }
    // The parameters checked.
    std::size_t parameterCount() const;

private:
    // One parameter's limits and state.
    struct Tracked {
        std::uint16_t slot;
        LimitState state = LimitState::Green;
        LimitState candidate = LimitState::Green;
        int run = 0;  // records in a row in the candidate state
        int persistence;
        int summary = -1;  // its entry in summaries_, once it left GREEN
        ParameterLimits limits;
    };
    // The parameters of one frame type. The common record has every value
    // GREEN in parameters that are GREEN and settled (no run of another
    // state under way); that needs the GREEN bounds alone, kept apart in
    // arrays of their own.
    struct TypeParameters {
        std::vector<double> greenLow;  // GREEN lies strictly between these two
        std::vector<double> greenHigh;
        std::vector<std::uint16_t> checkedSlots;  // not "slots": a macro of Qt
        SlotRange range{};
        // The same bounds for every slot of the type in slot order, minus
        // and plus infinity for a slot not checked: the common test reads
        // the record's values in the order they lie.
        std::vector<double> denseLow;
        std::vector<double> denseHigh;
        std::vector<Tracked> tracked;  // in the order of greenLow, greenHigh and checkedSlots
        int unsettled = 0;             // parameters not GREEN or with a run under way
        int outOfLimits = 0;           // parameters yellow or red now
        int invalid = 0;               // parameters INVALID now
    };
    void update(TypeParameters& p, Tracked& t, RecordPlace place, const TelemetryRecord& record, double value);

    std::array<TypeParameters, kTypeCount> byType_;
    std::vector<LimitTransition> transitions_;
    std::vector<LimitSummary> summaries_;
    int recordsChecked_ = 0;
    int recordsOutOfLimits_ = 0;
    int recordsInvalid_ = 0;
};

// Checks every record of the store in receive-time order: by receive time
// (records without one first), then type number, then place in the history.
LimitChecker checkStore(const TelemetryStore& store, const LimitSet& limits);

// "PM_Voltage_Mb GREEN → RED_LOW at 5870 mV (red_low 6000)", the values as
// value texts with the given decimal separator.
std::string transitionText(const LimitTransition& t, std::string_view separator = ".");

// The counts of the command line's summary line.
struct LimitsTally {
    int parameters = 0;  // parameters whose worst state was yellow or red
    int red = 0;         // of them, those whose worst state was red
    int yellow = 0;      // parameters - red
    int invalid = 0;     // parameters INVALID in at least one record
    int records = 0;     // records with a parameter yellow or red
    int invalidRecords = 0;
};
LimitsTally tallyLimits(const LimitChecker& checker);

}  // namespace orvek
