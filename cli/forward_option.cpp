/*
 * Reads the forwarding options one argument at a time into a ForwardRequest, then checks the
 * finished request against the rest of the command line. takeForwardOption is called for each argv
 * position. It answers No for arguments it does not know, so the caller can try its other parsers.
 * It sets anyGiven for every forwarding option it takes, and forwardUsageProblem uses that flag to
 * decide whether there is anything to check.
 */
#include "cli/forward_option.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvek::cli {

namespace {

// Accepts only a whole string that strtod reads to its end, without a range error, giving a finite
// value. "12.5" passes; "12.5x", "", "1e999" (ERANGE) and "inf" do not.
bool readNumber(const std::string& value, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(value.c_str(), &end);
    return !value.empty() && *end == '\0' && errno == 0 && std::isfinite(out);
}

}  // namespace

ForwardOptionTaken takeForwardOption(int argc, char** argv, int& i, ForwardRequest& request, std::string& why) {
    const std::string_view arg = argv[i];
    if (arg == "--forward") {
        request.forward = request.anyGiven = true;
        return ForwardOptionTaken::Yes;
    }
    if (arg == "--forward-files") {
        request.files = request.anyGiven = true;
        return ForwardOptionTaken::Yes;
    }
    // Any other argument is left to the other parsers, with i not moved.
    if (arg != "--station-callsign" && arg != "--station-lat" && arg != "--station-lon" && arg != "--norad-id" &&
        arg != "--forward-url" && arg != "--forward-dry-run" && arg != "--forward-queue")
        return ForwardOptionTaken::No;
    request.anyGiven = true;
    if (i + 1 >= argc) {
        why = std::string(arg) + " needs a value";
        return ForwardOptionTaken::UsageError;
    }
    const std::string value = argv[++i];
    const auto bad = [&](const std::string& what) {
        why = std::string(arg) + " takes " + what + ", not \"" + value + "\"";
        return ForwardOptionTaken::UsageError;
    };
    if (arg == "--station-callsign") {
        request.callsign = value;
    } else if (arg == "--station-lat" || arg == "--station-lon") {
        const bool lat = arg == "--station-lat";
        double d = 0;
        // The range is checked on the absolute value: 91 or -90.5 is refused for latitude, while
        // 90 and -90 pass.
        if (!readNumber(value, d) || std::fabs(d) > (lat ? 90 : 180))
            return bad(lat ? "degrees from -90 to 90 (north positive)" : "degrees from -180 to 180 (east positive)");
        (lat ? request.latitude : request.longitude) = d;
    } else if (arg == "--norad-id") {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        // Base 10 and the whole string, from 1 to 999999999: "0", "25544x" and "1e5" are refused.
        if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 999999999) return bad("a NORAD catalogue number");
        request.noradId = n;
    } else if (value.empty()) {
        return bad(arg == "--forward-url" ? "a URL" : "a file name");
    } else if (arg == "--forward-url") {
        request.url = value;
    } else if (arg == "--forward-dry-run") {
        request.dryRun = value;
    } else {
        request.queue = value;
    }
    return ForwardOptionTaken::Yes;
}

std::string forwardUsageProblem(const ForwardRequest& request, bool listening, bool files) {
    if (!request.anyGiven) return "";
    // The order of the checks decides which message is shown: options given without --forward or
    // --forward-dry-run are reported before any mismatch with the input.
    if (!request.enabled()) return "--station-*, --norad-id, --forward-url, --forward-files and --forward-queue go with --forward";
    if (!listening && !files) return "--forward sends the frames of --listen HOST:PORT (or of FILEs with --forward-files)";
    // A recording's frames go to the database only when the user says so:
    // their receive times must be the true ones.
    if (files && !request.files)
        return "--forward sends live frames only: --forward-files sends the frames of FILEs too";
    return "";
}

}  // namespace orvek::cli
