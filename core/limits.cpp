/*
 * Checks telemetry values against per-parameter limits, and reads and writes the limits file.
 * parseLimitsText turns text of one parameter per line into a LimitSet; each line holds a name or
 * NAME#SLOT, four limits, then an optional persistence and "off". It collects every error and
 * keeps nothing if any is found, and limitsFileText and limitsTemplateText write the same form
 * back. A LimitChecker built from a LimitSet is handed records one at a time, in receive-time
 * order when checkStore merges the store's histories. It keeps each parameter's confirmed state,
 * its transitions and a summary, which transitionText and tallyLimits report.
 */
#include "core/limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "core/ascii_case.h"
#include "core/catalogue.h"
#include "core/value_text.h"

namespace orvek {

std::string_view limitStateName(LimitState state) {
    switch (state) {
        case LimitState::Green: return "GREEN";
        case LimitState::YellowLow: return "YELLOW_LOW";
        case LimitState::YellowHigh: return "YELLOW_HIGH";
        case LimitState::RedLow: return "RED_LOW";
        case LimitState::RedHigh: return "RED_HIGH";
        case LimitState::Invalid: return "INVALID";
    }
    // Reached only by a value outside the listed states.
    return "INVALID";
}

// The ranking the summaries use to pick a worst state: red 3, yellow 2, Invalid 1, Green 0.
int limitSeverity(LimitState state) {
    if (isRed(state)) return 3;
    if (isYellow(state)) return 2;
    return state == LimitState::Invalid ? 1 : 0;
}

// A non-finite value is Invalid before any limit is compared. A value equal to a limit counts as
// past it, and the low side is tested first: with red_low 0 and yellow_low 5, the value 5 is
// YELLOW_LOW and 0 is RED_LOW.
LimitState classifyValue(const ParameterLimits& l, double v) {
    if (!std::isfinite(v)) return LimitState::Invalid;
    if (v <= l.redLow) return LimitState::RedLow;
    if (v <= l.yellowLow) return LimitState::YellowLow;
    if (v >= l.redHigh) return LimitState::RedHigh;
    if (v >= l.yellowHigh) return LimitState::YellowHigh;
    return LimitState::Green;
}

namespace {

// The states as bands along the value axis, and the limits between them:
// limit i lies between band i and band i + 1.
int bandOf(LimitState s) {
    switch (s) {
        case LimitState::RedLow: return 0;
        case LimitState::YellowLow: return 1;
        case LimitState::Green: return 2;
        case LimitState::YellowHigh: return 3;
        case LimitState::RedHigh: return 4;
        case LimitState::Invalid: break;
    }
    // Invalid has no place on the value axis and is given as -1.
    return -1;
}

double limitValue(const ParameterLimits& l, int i) {
    switch (i) {
        case 0: return l.redLow;
        case 1: return l.yellowLow;
        case 2: return l.yellowHigh;
        // Any index past 2 gives red_high.
        default: return l.redHigh;
    }
}

// A side with no limit holds a non-finite value.
bool limitPresent(double v) { return std::isfinite(v); }

}  // namespace

CrossedLimit limitOfState(const ParameterLimits& l, LimitState state) {
    switch (state) {
        case LimitState::RedLow: return {kLimitNames[0], l.redLow};
        case LimitState::YellowLow: return {kLimitNames[1], l.yellowLow};
        case LimitState::YellowHigh: return {kLimitNames[2], l.yellowHigh};
        case LimitState::RedHigh: return {kLimitNames[3], l.redHigh};
        // Green and Invalid lie beyond no limit and give an empty CrossedLimit.
        default: return {};
    }
}

CrossedLimit crossedLimit(const ParameterLimits& l, LimitState from, LimitState to) {
    const int a = bandOf(from), b = bandOf(to);
    // A move to or from Invalid, or within one band, crosses no limit.
    if (a < 0 || b < 0 || a == b) return {};
    // Going down to band b the limit just above it, going up the one just
    // below it; a side without that limit has an empty band, so the next
    // limit towards the old state is the one crossed.
    if (b < a) {
        // From GREEN (band 2) down to RED_LOW (band 0), red_low is tried first, then yellow_low.
        for (int i = b; i < a; ++i)
            if (limitPresent(limitValue(l, i))) return {kLimitNames[static_cast<std::size_t>(i)], limitValue(l, i)};
    } else {
        // From RED_LOW (band 0) up to GREEN (band 2) with no yellow_low, limit 1 is absent, so
        // limit 0, red_low, is returned.
        for (int i = b - 1; i >= a; --i)
            if (limitPresent(limitValue(l, i))) return {kLimitNames[static_cast<std::size_t>(i)], limitValue(l, i)};
    }
    return {};
}

// Gives the first entry for the slot; parseLimitsText lets no slot appear twice.
const ParameterLimits* LimitSet::find(SlotIndex slot) const {
    for (const ParameterLimits& e : entries)
        if (e.slot == slot) return &e;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Names.

namespace {

struct NameTable {
    // Each catalogue name with the slots that carry it, in rising slot order; std::less<> lets a
    // string_view be looked up without building a string.
    std::map<std::string, std::vector<SlotIndex>, std::less<>> slotsOfName;
    NameTable() {
        for (SlotIndex s = 0; s < kSlotCount; ++s) {
            const std::string_view name = slotName(s);
            // Unnamed slots get no entry.
            if (!name.empty()) slotsOfName[std::string(name)].push_back(s);
        }
    }
};

const NameTable& nameTable() {
    // Built once, on first use.
    static const NameTable table;
    return table;
}

// Joins slot numbers as prose: {3, 7, 9} gives "3, 7 and 9" and {3, 7} gives "3 and 7".
std::string slotList(const std::vector<SlotIndex>& slots) {
    std::string out;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i > 0) out += i + 1 == slots.size() ? " and " : ", ";
        out += std::to_string(slots[i]);
    }
    return out;
}

// A token quoted back in a message, cut when long: the line may be anything.
std::string quoted(std::string_view token) {
    // A 50-character token shows its first 40 characters followed by "...".
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    out.append(token.substr(0, kShown));
    if (token.size() > kShown) out += "...";
    return out + "\"";
}

}  // namespace

// A name shared by several slots gets its slot after "#", so slotOfAddress reads the address back
// to the same slot. An unnamed slot gives an empty string.
std::string parameterAddress(SlotIndex slot) {
    const std::string_view name = slotName(slot);
    if (name.empty()) return {};
    const auto it = nameTable().slotsOfName.find(name);
    if (it != nameTable().slotsOfName.end() && it->second.size() > 1) return std::string(name) + "#" + std::to_string(slot);
    return std::string(name);
}

AddressLookup slotOfAddress(std::string_view address) {
    const auto& table = nameTable().slotsOfName;
    std::string_view name = address;
    std::optional<SlotIndex> wanted;
    // The last "#" splits the address, so only the text after it is taken as the slot number.
    if (const auto hash = address.rfind('#'); hash != std::string_view::npos) {
        name = address.substr(0, hash);
        const std::string_view digits = address.substr(hash + 1);
        int n = -1;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // from_chars accepts a leading "-", hence the sign test; "NAME#" with no digits, "NAME#3x"
        // and "NAME#-1" are all refused.
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || n < 0)
            return {std::nullopt, quoted(address) + ": the text after \"#\" is not a slot number"};
        // A slot number is accepted even when the name carries only that one slot.
        wanted = n;
    }
    const auto it = table.find(name);
    if (it == table.end()) {
        std::string why = "unknown parameter " + quoted(name);
        // The first known name in map order that differs only in case is offered as a suggestion.
        for (const auto& [known, slots] : table)
            if (equalIgnoringCase(known, name)) {
                why += " (did you mean \"" + known + "\"?)";
                break;
            }
        return {std::nullopt, why};
    }
    const std::vector<SlotIndex>& slots = it->second;
    if (wanted) {
        // An explicit slot must be one the name actually carries.
        if (std::find(slots.begin(), slots.end(), *wanted) == slots.end())
            return {std::nullopt, quoted(address) + ": slot " + std::to_string(*wanted) + " is not " + it->first +
                                      " (" + it->first + " is slot" + (slots.size() > 1 ? "s " : " ") +
                                      slotList(slots) + ")"};
        return {*wanted, {}};
    }
    // A bare name carried by several slots is refused, listing each NAME#SLOT form to write
    // instead.
    if (slots.size() > 1) {
        std::string why = it->first + " names slots " + slotList(slots) + ": write one of ";
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i > 0) why += ", ";
            why += it->first + "#" + std::to_string(slots[i]);
        }
        return {std::nullopt, why};
    }
    return {slots.front(), {}};
}

// ---------------------------------------------------------------------------
// The file.

namespace {

// Newline is left out because lines are already split at it; '\r' counts as blank, so the end of a
// CRLF line is ignored.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The tokens of a line up to a comment.
std::vector<std::string_view> tokensOf(std::string_view line) {
    // A '#' starts a comment only at the start of a token, so NAME#SLOT stays one token: "NAME 3
    // 3.2 - - # note" gives five tokens.
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// A limit: "-" for none, else a finite decimal number ("." separator).
bool parseLimit(std::string_view token, double noLimit, double& out, std::string& why, std::string_view what) {
    if (token == "-") {
        out = noLimit;
        return true;
    }
    std::string_view digits = token;
    // from_chars refuses a leading '+', so one is skipped here; a lone "+" then leaves nothing and
    // is refused.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Text that from_chars reads as infinity or NaN fails the finiteness test, and an exponent
    // beyond a double's range fails with an error code.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(v)) {
        why = std::string(what) + ": " + quoted(token) + " is not a number";
        // A comma anywhere in the token adds a hint about the decimal separator, for a value such
        // as "3,5".
        if (token.find(',') != std::string_view::npos) why += " (the decimal separator is \".\")";
        return false;
    }
    out = v;
    return true;
}

constexpr int kMaxPersistence = 1000000;

std::string limitText(double v) { return valueText(v); }

}  // namespace

LimitsLoad parseLimitsText(std::string_view text) {
    LimitsLoad load;
    // A leading UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The first line of each slot, so a repeat can name where the slot first had limits.
    std::map<SlotIndex, int> lineOfSlot;
    const auto error = [&](int line, std::string why) { load.errors.push_back({line, std::move(why)}); };

    int lineNumber = 0;
    std::size_t pos = 0;
    // A final newline leaves pos at the end, so it adds no extra line; lines are numbered from 1.
    while (pos < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        // A NUL ends the parsing at this line, and the rest of the text is not read.
        if (line.find('\0') != std::string_view::npos) {
            error(lineNumber, "holds a NUL byte: not a text file");
            break;
        }
        // An over-long line is reported and skipped without being split into tokens.
        if (line.size() > kMaxLimitsLineLength) {
            error(lineNumber, "line longer than " + std::to_string(kMaxLimitsLineLength) + " characters");
            continue;
        }
        const std::vector<std::string_view> tokens = tokensOf(line);
        // Blank and comment-only lines are counted for line numbers but hold no entry.
        if (tokens.empty()) continue;

        ParameterLimits entry;
        entry.line = lineNumber;
        bool good = true;
        // An unknown address still lets the limits below be checked, so one pass reports every
        // error of the line.
        const AddressLookup lookup = slotOfAddress(tokens[0]);
        if (!lookup.slot) {
            error(lineNumber, lookup.error);
            good = false;
        } else {
            entry.slot = *lookup.slot;
            // emplace keeps the first line, so a repeated slot is reported together with the line
            // that first gave it limits.
            const auto [it, fresh] = lineOfSlot.emplace(entry.slot, lineNumber);
            if (!fresh) {
                error(lineNumber, parameterAddress(entry.slot) + " has limits on line " + std::to_string(it->second) +
                                      " already");
                good = false;
            }
        }
        // The count excludes the name: "NAME 1 2" reports "found 2 values" and "NAME 1" reports
        // "found 1 value".
        if (tokens.size() < 5) {
            error(lineNumber, "a name and four limits (red_low yellow_low yellow_high red_high) expected, found " +
                                  std::to_string(tokens.size() - 1) + (tokens.size() == 2 ? " value" : " values"));
            continue;
        }
        // The fields follow the order of kLimitNames; the first two take kNoLowLimit for "-", the
        // last two kNoHighLimit.
        double* const fields[4] = {&entry.redLow, &entry.yellowLow, &entry.yellowHigh, &entry.redHigh};
        bool numbers = true;
        for (std::size_t i = 0; i < 4; ++i) {
            std::string why;
            if (!parseLimit(tokens[i + 1], i < 2 ? kNoLowLimit : kNoHighLimit, *fields[i], why, kLimitNames[i])) {
                error(lineNumber, why);
                numbers = false;
            }
        }
        // What may follow: a persistence, then "off".
        std::size_t next = 5;
        // The token after the limits is a persistence unless it is "off", so "off" may stand alone
        // or follow a persistence.
        if (next < tokens.size() && tokens[next] != "off") {
            const std::string_view p = tokens[next];
            int n = 0;
            const auto [end2, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
            if (ec != std::errc{} || end2 != p.data() + p.size() || n < 1 || n > kMaxPersistence) {
                error(lineNumber, "persistence: " + quoted(p) + " is not a whole number from 1 to " +
                                      std::to_string(kMaxPersistence));
                good = false;
            } else {
                entry.persistence = n;
            }
            ++next;
        }
        if (next < tokens.size() && tokens[next] == "off") {
            entry.enabled = false;
            ++next;
        }
        // Anything still left, such as the "3" in "off 3" or a second persistence, is refused.
        if (next < tokens.size()) {
            error(lineNumber, "unexpected " + quoted(tokens[next]) +
                                  " after the limits (a persistence and \"off\" may follow them)");
            good = false;
        }
        // The order tests run only when all four limits parsed, since a failed number leaves
        // nothing valid to compare.
        if (numbers) {
            const auto order = [&](std::string_view a, double va, std::string_view relation, std::string_view b,
                                   double vb) {
                error(lineNumber, std::string(a) + " " + limitText(va) + " is " + std::string(relation) + " " +
                                      std::string(b) + " " + limitText(vb));
                numbers = false;
            };
            const ParameterLimits& l = entry;
            const bool rl = limitPresent(l.redLow), yl = limitPresent(l.yellowLow);
            const bool yh = limitPresent(l.yellowHigh), rh = limitPresent(l.redHigh);
            if (rl && yl && l.redLow > l.yellowLow) order("red_low", l.redLow, "above", "yellow_low", l.yellowLow);
            if (yh && rh && l.yellowHigh > l.redHigh) order("yellow_high", l.yellowHigh, "above", "red_high", l.redHigh);
            // The highest low limit must lie below the lowest high limit, or
            // a value could be low and high at once.
            if ((rl || yl) && (yh || rh)) {
                // Since red_low lies at or below yellow_low, the highest low limit present is
                // yellow_low when given, else red_low; the lowest high limit is found the same
                // way. With red_low 0, yellow_low "-", yellow_high 10 and red_high 20, the test
                // compares 0 with 10.
                const std::size_t lo = yl ? 1 : 0, hi = yh ? 2 : 3;
                const double vlo = limitValue(l, static_cast<int>(lo)), vhi = limitValue(l, static_cast<int>(hi));
                if (vlo >= vhi) order(kLimitNames[lo], vlo, "not below", kLimitNames[hi], vhi);
            }
        }
        if (good && numbers) load.limits.entries.push_back(entry);
    }
    load.ok = load.errors.empty();
    // Any error empties the set, so a partly wrong file checks nothing, while every error found is
    // still returned.
    if (!load.ok) load.limits = {};
    return load;
}

LimitsLoad loadLimitsFile(const std::string& path) {
    namespace fs = std::filesystem;
    LimitsLoad load;
    const auto refuse = [&](std::string why) {
        load.errors.push_back({0, std::move(why)});
        return load;
    };
    std::error_code ec;
    // The error_code forms report a failure in ec instead of throwing.
    const fs::file_status st = fs::status(path, ec);
    if (ec) return refuse("cannot be read: " + ec.message());
    if (fs::is_directory(st)) return refuse("is a folder, not a limits file");
    // Only a regular file has a size worth checking ahead; pipes and devices are bounded by the
    // read loop.
    if (fs::is_regular_file(st)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        // A failed size query is passed over, since the loop below still bounds the read.
        if (!ec && size > kMaxLimitsFileSize)
            return refuse("is " + std::to_string(size) + " bytes: a limits file is at most " +
                          std::to_string(kMaxLimitsFileSize) + " bytes, one short line a parameter");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("cannot be opened");
    // Read in pieces, and no more than one byte past the largest size
    // allowed, whatever the file (a pipe, a device, a file growing) turns
    // out to hold: a buffer of the largest size would cost more fresh
    // pages of memory than the checking of a whole pass.
    std::string text;
    char piece[16384];
    // room never lets text grow past kMaxLimitsFileSize + 1 bytes; one byte past the limit is
    // enough to tell the file is too large.
    while (in && text.size() <= kMaxLimitsFileSize) {
        const std::size_t room = static_cast<std::size_t>(kMaxLimitsFileSize) + 1 - text.size();
        in.read(piece, static_cast<std::streamsize>(std::min(sizeof piece, room)));
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    // End of file also sets failbit and ends the loop; only badbit marks a read failure.
    if (in.bad()) return refuse("could not be read");
    if (text.size() > kMaxLimitsFileSize)
        return refuse("is larger than " + std::to_string(kMaxLimitsFileSize) +
                      " bytes: a limits file is one short line a parameter");
    return parseLimitsText(text);
}

namespace {

std::string padded(std::string text, std::size_t width) {
    // Text longer than the width is kept whole, pushing later columns to the right.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Every line starts with '#', which tokensOf treats as a comment, so a written file parses back.
constexpr std::string_view kFileHeading =
    "# ORVEK telemetry limits: one parameter a line.\n"
    "# A value at or below red_low is RED_LOW, else at or below yellow_low\n"
    "# YELLOW_LOW; at or above red_high RED_HIGH, else at or above yellow_high\n"
    "# YELLOW_HIGH; otherwise GREEN. \"-\" is no limit on that side. Values are\n"
    "# in the units the window shows, with \".\" as the decimal separator.\n"
    "# persistence N (default 1): the state changes only after N records in a\n"
    "# row agree. \"off\" keeps the line without checking it. A name the\n"
    "# catalogue gives to several slots is written NAME#SLOT.\n"
    "#\n";

std::string entryLine(const ParameterLimits& e) {
    // The address is the form parseLimitsText reads back, NAME#SLOT for a shared name.
    std::string line = padded(parameterAddress(e.slot), 24);
    const double values[4] = {e.redLow, e.yellowLow, e.yellowHigh, e.redHigh};
    // A missing limit is written as "-", which parseLimit reads as no limit on that side.
    for (double v : values) line += " " + padded(limitPresent(v) ? limitText(v) : "-", 11);
    // A persistence of 1 is left out, and a persistence comes before "off", the order the parser
    // accepts.
    if (e.persistence != 1) line += " " + padded(std::to_string(e.persistence), 3);
    if (!e.enabled) line += " off";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string columnHeading() {
    // The column heading starts with '#' and so reads back as a comment.
    std::string line = padded("# parameter", 24);
    for (std::string_view n : kLimitNames) line += " " + padded(std::string(n), 11);
    return line + " [persistence] [off]\n";
}

}  // namespace

std::string limitsFileText(const LimitSet& limits) {
    std::string out(kFileHeading);
    out += columnHeading();
    // Entries are written in the set's order, which for a parsed file is the file's own order.
    for (const ParameterLimits& e : limits.entries) out += entryLine(e) + "\n";
    return out;
}

std::string limitsTemplateText() {
    std::string out(kFileHeading);
    out += "# Every parameter with no limits: fill in the ones to check. The comment\n"
           "# after each line gives its unit (\"-\": none) and what it is.\n#\n";
    out += columnHeading();
    // One commented heading per frame type, then a line for each field's slot with its unit ("-"
    // when none) and description after the comment mark.
    for (const FrameTypeInfo& type : frameTypes()) {
        out += "\n# " + std::string(type.heading) + "\n";
        for (const FieldSpec& f : type.layout) {
            ParameterLimits e;
            e.slot = f.slot;
            out += entryLine(e);
            out += "  # " + padded(f.unit.empty() ? "-" : std::string(f.unit), 6) + " ";
            out += f.description;
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += "\n";
        }
    }
    return out;
}

std::string defaultLimitsPath() {
    constexpr std::string_view kTail = "/orvek-telemetry-decoder/limits.txt";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG Base Directory specification requires.
    // HOME/.config is the fallback, and an empty string means no path could be made.
    if (config && config[0] == '/') return std::string(config) + std::string(kTail);
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config" + std::string(kTail);
    return {};
}

// ---------------------------------------------------------------------------
// The checker.

LimitChecker::LimitChecker(const LimitSet& limits) {
    // Disabled entries, entries with no limit and slots of no frame type are left out; sorting by
    // slot puts each type's vectors in slot order. The pointers into limits are used only here,
    // since each Tracked keeps its own copy of the limits.
    std::vector<const ParameterLimits*> checked;
    for (const ParameterLimits& l : limits.entries)
        if (l.enabled && l.hasAnyLimit() && typeOfSlot(l.slot)) checked.push_back(&l);
    std::sort(checked.begin(), checked.end(),
              [](const ParameterLimits* a, const ParameterLimits* b) { return a->slot < b->slot; });
    for (const ParameterLimits* l : checked) {
        TypeParameters& p = byType_[typeIndex(*typeOfSlot(l->slot))];
        // red_low <= yellow_low and yellow_high <= red_high in any loaded
        // file; the larger low and the smaller high bound GREEN either way.
        // An infinite value is never GREEN, so no limit is the largest finite one.
        constexpr double kMax = std::numeric_limits<double>::max();
        // A value must lie strictly between greenLow and greenHigh to be GREEN. With red_low 0 and
        // yellow_low 5, greenLow is 5, and the value 5 itself is YELLOW_LOW, as classifyValue
        // gives.
        p.greenLow.push_back(std::clamp(std::max(l->redLow, l->yellowLow), -kMax, kMax));
        p.greenHigh.push_back(std::clamp(std::min(l->yellowHigh, l->redHigh), -kMax, kMax));
        p.checkedSlots.push_back(static_cast<std::uint16_t>(l->slot));
        // The dense bounds are laid out once per type, over its whole slot range; slots not
        // checked keep -inf and +inf, between which every finite value lies.
        if (p.denseLow.empty()) {
            p.range = slotRange(*typeOfSlot(l->slot));
            const auto count = static_cast<std::size_t>(p.range.last - p.range.first + 1);
            p.denseLow.assign(count, -std::numeric_limits<double>::infinity());
            p.denseHigh.assign(count, std::numeric_limits<double>::infinity());
        }
        // Indexed by slot - range.first, lining up with a record's held values in the fast pass of
        // check.
        p.denseLow[static_cast<std::size_t>(l->slot - p.range.first)] = p.greenLow.back();
        p.denseHigh[static_cast<std::size_t>(l->slot - p.range.first)] = p.greenHigh.back();
        Tracked t{};
        t.slot = static_cast<std::uint16_t>(l->slot);
        // A persistence below 1 acts as 1.
        t.persistence = std::max(1, l->persistence);
        t.limits = *l;
        p.tracked.push_back(t);
    }
}

std::size_t LimitChecker::parameterCount() const {
    std::size_t n = 0;
    for (const TypeParameters& p : byType_) n += p.tracked.size();
    return n;
}

void LimitChecker::check(RecordPlace place, const TelemetryRecord& record) {
    TypeParameters& p = byType_[typeIndex(place.type)];
    // Counts every record handed in, whether or not its type has checked parameters.
    ++recordsChecked_;
    const std::size_t n = p.checkedSlots.size();
    // unsettled counts the type's parameters not confirmed GREEN or with a change pending; only at
    // zero can an in-band record leave everything unchanged.
    bool allGreen = p.unsettled == 0;
    const SlotValues& values = record.values;
    // The record must hold exactly its type's slot range, so that held[i] lines up with
    // denseLow[i] and denseHigh[i].
    if (allGreen && n > 0 && values.firstHeld() == p.range.first &&
        static_cast<std::size_t>(values.heldCount()) == p.denseLow.size()) {
        // Every parameter GREEN and settled, the record holding its type's
        // slots: one pass over its values, in the order they lie, decides
        // whether they stay so. A NaN fails both tests, in a slot
        // not checked as well: the full pass below then finds nothing.
        const double* held = values.held();
        const double* low = p.denseLow.data();
        const double* high = p.denseHigh.data();
        const std::size_t count = p.denseLow.size();
        std::size_t i = 0;
        while (i < count && held[i] > low[i] && held[i] < high[i]) ++i;
        allGreen = i == count;
    } else if (allGreen) {
        // Otherwise each checked slot is tested on its own, against the same strict bounds.
        for (std::size_t i = 0; i < n; ++i) {
            const double v = values[p.checkedSlots[i]];
            allGreen &= (v > p.greenLow[i]) & (v < p.greenHigh[i]);
        }
    }
    if (!allGreen) {
        for (std::size_t i = 0; i < n; ++i) {
            Tracked& t = p.tracked[i];
            const double v = record.values[t.slot];
            // A parameter settled at GREEN whose value stays in band needs no update.
            if (t.state == LimitState::Green && t.run == 0 && v > p.greenLow[i] && v < p.greenHigh[i]) continue;
            update(p, t, place, record, v);
        }
    }
    // Counts by confirmed state: a record whose own values are back in band still counts while a
    // persistence keeps some parameter yellow or red.
    if (p.outOfLimits > 0) ++recordsOutOfLimits_;
    if (p.invalid > 0) ++recordsInvalid_;
}

// Worked with persistence 2 from GREEN: a YELLOW_HIGH value becomes the candidate with run 1. A
// second YELLOW_HIGH value reaches run 2, confirms YELLOW_HIGH and records the transition with
// that record's time and value. A GREEN value in between resets the run to 0, and a value in a
// third state restarts the run with that state as candidate.
void LimitChecker::update(TypeParameters& p, Tracked& t, RecordPlace place, const TelemetryRecord& record, double v) {
    const LimitState raw = classifyValue(t.limits, v);
    const bool wasUnsettled = t.state != LimitState::Green || t.run > 0;
    if (raw == t.state) {
        t.run = 0;
    } else {
        if (raw == t.candidate && t.run > 0)
            ++t.run;
        else {
            t.candidate = raw;
            t.run = 1;
        }
        if (t.run >= t.persistence) {
            const LimitState old = t.state;
            t.state = raw;
            t.run = 0;
            // Booleans count as 0 or 1, so each counter moves by -1, 0 or +1 as the parameter
            // enters or leaves a yellow or red state.
            p.outOfLimits += (isYellow(raw) || isRed(raw)) - (isYellow(old) || isRed(old));
            p.invalid += (raw == LimitState::Invalid) - (old == LimitState::Invalid);
            transitions_.push_back({record.timestamp, place, t.slot, old, raw, v, crossedLimit(t.limits, old, raw)});
        }
    }
    // Keeps unsettled in step with each parameter's own settled test, which the fast pass of check
    // relies on.
    p.unsettled += (t.state != LimitState::Green || t.run > 0) - wasUnsettled;
    if (t.state == LimitState::Green) return;

    // The record counts for the parameter's summary in its confirmed state.
    if (t.summary < 0) {
        // One summary per parameter for the whole run, made when it is first confirmed out of
        // GREEN and reused for later excursions; t.summary holds its index.
        t.summary = static_cast<int>(summaries_.size());
        LimitSummary s;
        s.slot = t.slot;
        s.firstTime = record.timestamp.str();
        s.first = place;
        summaries_.push_back(std::move(s));
    }
    LimitSummary& s = summaries_[static_cast<std::size_t>(t.summary)];
    // A parameter out of GREEN is never skipped in check, so every record it spends there is
    // counted, including records whose return is still pending.
    ++s.records;
    if (t.state == LimitState::Invalid) s.wasInvalid = true;
    s.lastTime.assign(record.timestamp.view());
    const int sev = limitSeverity(t.state), worstSev = limitSeverity(s.worst);
    const bool low = t.state == LimitState::RedLow || t.state == LimitState::YellowLow;
    // The higher severity wins, and within the same state the finite value further out wins. For
    // RED_HIGH, 12 then 15 makes 15 the worst, while a later YELLOW_HIGH at 20 does not replace
    // it. Values in the Invalid state are not finite, so they never replace a worst value of the
    // same state.
    bool worse = sev > worstSev;
    if (!worse && t.state == s.worst && std::isfinite(v))
        worse = !std::isfinite(s.worstValue) || (low ? v < s.worstValue : v > s.worstValue);
    if (worse) {
        s.worst = t.state;
        s.worstValue = v;
        s.limit = limitOfState(t.limits, t.state);
        s.worstPlace = place;
    }
}

std::vector<LimitSummary> LimitChecker::summaries() const {
    // Returns a copy sorted by slot; the stored summaries keep the order in which parameters first
    // left GREEN.
    std::vector<LimitSummary> out = summaries_;
    std::sort(out.begin(), out.end(), [](const LimitSummary& a, const LimitSummary& b) { return a.slot < b.slot; });
    return out;
}

// A linear search; a slot that is not tracked reads as GREEN.
LimitState LimitChecker::state(SlotIndex slot) const {
    for (const TypeParameters& p : byType_)
        for (const Tracked& t : p.tracked)
            if (t.slot == slot) return t.state;
    return LimitState::Green;
}

namespace {

// Hands every record of the store to visit in receive-time order. The fixed
// "YYYY-MM-DD HH:MM:SS" form sorts as text in time order. A type's history
// is nearly always in time order already; one that is not gets an order of
// its own (stable). The five are then merged as they are visited, equal
// times in type order: nothing is built per record, as fresh memory for a
// few thousand records costs more here than checking them.
template <typename Visit>
void visitInReceiveTimeOrder(const TelemetryStore& store, Visit&& visit) {
    // One cursor per type, walking that type's history in time order.
    struct Cursor {
        const TelemetryStore* store;
        FrameType type;
        int count;
        int next = 0;                     // 0-based position in the order
        std::vector<std::uint16_t> order;  // empty: the history's own order
        std::string_view time;             // the receive time of the next record
        // Places are 1-based record numbers, taken from the history's own order or the sorted one.
        int place() const { return order.empty() ? next + 1 : order[static_cast<std::size_t>(next)]; }
        void settle() {
            // An exhausted cursor keeps its last time, which is never read once next reaches
            // count.
            if (next < count) time = store->record(type, place()).timestamp.view();
        }
    };
    std::array<Cursor, kTypeCount> cursors;
    for (const FrameType type : kAllFrameTypes) {
        Cursor& c = cursors[typeIndex(type)];
        c.store = &store;
        c.type = type;
        c.count = store.count(type);
        bool sorted = true;
        // Equal neighbouring times still count as sorted.
        for (int n = 2; n <= c.count && sorted; ++n)
            sorted = !(store.record(type, n).timestamp.view() < store.record(type, n - 1).timestamp.view());
        if (!sorted) {
            for (int n = 1; n <= c.count; ++n) c.order.push_back(static_cast<std::uint16_t>(n));
            // stable_sort keeps records of equal time in history order.
            std::stable_sort(c.order.begin(), c.order.end(), [&](std::uint16_t a, std::uint16_t b) {
                return store.record(type, a).timestamp.view() < store.record(type, b).timestamp.view();
            });
        }
        c.settle();
    }
    for (;;) {
        Cursor* best = nullptr;
        // Strict less-than gives a tie to the cursor met first, the one with the lower type index.
        for (Cursor& c : cursors)
            if (c.next < c.count && (!best || c.time < best->time)) best = &c;
        if (!best) return;
        // The place is taken before the cursor moves on.
        const int n = best->place();
        ++best->next;
        best->settle();
        // The times cached in the cursors view the store's records, which must not change while
        // visiting.
        visit(RecordPlace{best->type, n}, store.record(best->type, n));
    }
}

}  // namespace

LimitChecker checkStore(const TelemetryStore& store, const LimitSet& limits) {
    // A fresh checker, so states and persistence runs start anew for each store.
    LimitChecker checker(limits);
    visitInReceiveTimeOrder(store, [&](RecordPlace p, const TelemetryRecord& r) { checker.check(p, r); });
    return checker;
}

std::string transitionText(const LimitTransition& t, std::string_view separator) {
    std::string out = parameterAddress(t.slot);
    out += " ";
    out += limitStateName(t.from);
    // An arrow between the two state names.
    out += " \u2192 ";
    out += limitStateName(t.to);
    out += " at " + valueText(t.value, separator);
    const std::string_view unit = slotUnit(t.slot);
    // The unit is left off a non-finite value.
    if (!unit.empty() && std::isfinite(t.value)) out += " " + std::string(unit);
    // No limit part is added when none was crossed, as in a move to or from INVALID.
    if (!t.limit.name.empty()) out += " (" + std::string(t.limit.name) + " " + valueText(t.limit.value, separator) + ")";
    return out;
}

LimitsTally tallyLimits(const LimitChecker& checker) {
    LimitsTally tally;
    for (const LimitSummary& s : checker.summaries()) {
        // Each parameter is counted by its worst confirmed state. Red parameters are counted
        // directly, and yellow ones are those red or yellow less the red. invalid counts
        // parameters ever INVALID, which need not be among them.
        if (isRed(s.worst)) ++tally.red;
        if (isRed(s.worst) || isYellow(s.worst)) ++tally.parameters;
        if (s.wasInvalid) ++tally.invalid;
    }
    tally.yellow = tally.parameters - tally.red;
    tally.records = checker.recordsOutOfLimits();
    tally.invalidRecords = checker.recordsInvalid();
    return tally;
}

}  // namespace orvek
