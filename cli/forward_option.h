// The forwarding options of orvek-decode: --forward sends every frame of a
// live session to SatNOGS DB (files only with --forward-files). Read here
// without Qt; the listen program does the sending (cli/forward_run.h).
#pragma once

#include <optional>
#include <string>

namespace orvek::cli {

struct ForwardRequest {
    bool forward = false;        // --forward
    std::string callsign;        // --station-callsign
    std::optional<double> latitude, longitude;  // --station-lat, --station-lon
    long long noradId = 0;       // --norad-id
    std::string url;             // --forward-url; empty for the default
    bool files = false;          // --forward-files
    std::string dryRun;          // --forward-dry-run FILE
    std::string queue;           // --forward-queue PATH; empty for the default
    bool anyGiven = false;       // any of these options at all

    // Forwarding (or its dry run) was asked for.
    bool enabled() const { return forward || !dryRun.empty(); }
};

enum class ForwardOptionTaken { No, Yes, UsageError };

// Takes argv[i] when it is a forwarding option (moving i past its value);
// a bad value sets why and returns UsageError.
ForwardOptionTaken takeForwardOption(int argc, char** argv, int& i, ForwardRequest& request, std::string& why);

// Why the forwarding options do not go with the rest of the command line;
// empty when they do. The station's settings are checked when forwarding
// starts (forwardSettingsProblem).
std::string forwardUsageProblem(const ForwardRequest& request, bool listening, bool files);

}  // namespace orvek::cli
