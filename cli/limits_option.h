// The limits options of orvek-decode: --limits FILE checks the records read
// against a limits file, --limits-template prints a file to fill in. Kept
// apart from the rest of the command line: main only hands over its
// arguments, the store and the exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "core/store.h"

namespace orvek::cli {

struct LimitsRequest {
    std::string file;  // --limits FILE; empty: no check
    bool printTemplate = false;

    bool checking() const { return !file.empty(); }
};

// Takes argv[i] when it is --limits FILE, --limits=FILE or
// --limits-template (moving i past a value) and returns true; a value
// missing or empty sets why.
bool takeLimitsOption(int argc, char** argv, int& i, LimitsRequest& request, std::string& why);

// The template on standard output: 0, or 1 when it could not be written.
int printLimitsTemplate();

// Loads the requested file. Each error goes to stderr as FILE:LINE: reason
// (FILE: reason for the file as a whole); false then, and nothing is to be read.
bool loadRequestedLimits(const LimitsRequest& request, LimitSet& limits);

struct LimitsOutcome {
    bool red = false;  // a parameter was red in at least one record
    std::vector<LimitTransition> transitions;
};

// Checks every record of the store in receive-time order; hands each
// transition and then the summary line to errorLine.
LimitsOutcome reportLimits(const TelemetryStore& store, const LimitSet& limits, std::string_view separator,
                           const std::function<void(const std::string&)>& errorLine);
// The same for records a checker was given some other way (an archive range).
LimitsOutcome reportLimits(const LimitChecker& checker, std::string_view separator,
                           const std::function<void(const std::string&)>& errorLine);

}  // namespace orvek::cli
