/*
 * Parses the limits options, prints the template, loads a limits file with its errors on stderr,
 * and reports what a checker found. takeLimitsOption fills a LimitsRequest during argument
 * parsing. loadRequestedLimits must succeed before any reading starts. The store overload of
 * reportLimits runs checkStore and passes the checker to the second overload, which writes every
 * line through the caller's errorLine.
 */
#include "cli/limits_option.h"

#include <cerrno>
#include <cstdio>

namespace orvek::cli {

bool takeLimitsOption(int argc, char** argv, int& i, LimitsRequest& request, std::string& why) {
    const std::string_view arg = argv[i];
    if (arg == "--limits-template") {
        request.printTemplate = true;
        return true;
    }
    // Both forms are taken: "--limits FILE" consumes the next argument, and "--limits=FILE" takes
    // the text after the 9-character prefix, so "--limits=a.txt" gives "a.txt".
    if (arg == "--limits" || arg.rfind("--limits=", 0) == 0) {
        std::string value;
        if (arg == "--limits") {
            // Returns true with why set, so the caller sees the option as taken and reports the
            // usage error.
            if (i + 1 >= argc) {
                why = "--limits needs a limits file";
                return true;
            }
            value = argv[++i];
        } else {
            value = std::string(arg.substr(9));
        }
        // file is assigned even when empty, so checking() stays false for "--limits=" and why
        // carries the error.
        if (value.empty()) why = "--limits needs a limits file";
        request.file = value;
        return true;
    }
    return false;
}

int printLimitsTemplate() {
    const std::string text = limitsTemplateText();
    errno = 0;
    // A short write and a failed flush both count as failure, so an error held in stdout's buffer
    // is not missed.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orvek-decode: standard output could not be written\n");
        return 1;
    }
    return 0;
}

bool loadRequestedLimits(const LimitsRequest& request, LimitSet& limits) {
    LimitsLoad load = loadLimitsFile(request.file);
    // Every error is printed before ok is looked at. A line of 0 or less marks an error about the
    // file as a whole.
    for (const LimitsError& e : load.errors) {
        if (e.line > 0)
            std::fprintf(stderr, "%s:%d: %s\n", request.file.c_str(), e.line, e.reason.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", request.file.c_str(), e.reason.c_str());
    }
    if (!load.ok) return false;
    // limits is left untouched when loading fails.
    limits = std::move(load.limits);
    return true;
}

LimitsOutcome reportLimits(const TelemetryStore& store, const LimitSet& limits, std::string_view separator,
                           const std::function<void(const std::string&)>& errorLine) {
    return reportLimits(checkStore(store, limits), separator, errorLine);
}

LimitsOutcome reportLimits(const LimitChecker& checker, std::string_view separator,
                           const std::function<void(const std::string&)>& errorLine) {
    LimitsOutcome outcome;
    // A transition without a time prints "(no time)" in its place.
    for (const LimitTransition& t : checker.transitions())
        errorLine((t.time.empty() ? std::string("(no time)") : t.time.str()) + " type " +
                  std::to_string(typeNumber(t.place.type)) + " record " + std::to_string(t.place.n) + ": " +
                  transitionText(t, separator));
    const LimitsTally tally = tallyLimits(checker);
    errorLine("limits: " + std::to_string(tally.parameters) + " parameters out of limits (" +
              std::to_string(tally.red) + " red, " + std::to_string(tally.yellow) + " yellow) in " +
              std::to_string(tally.records) + " records");
    if (tally.invalid > 0)
        errorLine("limits: " + std::to_string(tally.invalid) + " parameters INVALID (not a finite number) in " +
                  std::to_string(tally.invalidRecords) + " records");
    // red comes from the tally alone, so a check with only yellow parameters leaves it false.
    outcome.red = tally.red > 0;
    outcome.transitions = checker.transitions();
    return outcome;
}

}  // namespace orvek::cli
