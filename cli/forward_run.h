// Forwarding in orvek-decode's listen program: the forwarder as a frame
// sink of the decoder for a live session or a read of files, and what it did
// said on stderr.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/forward_option.h"
#include "core/decoder.h"

class QCoreApplication;

namespace orvek {
class Forwarder;
}

namespace orvek::cli {

class CliForwarding {
public:
    CliForwarding();
    ~CliForwarding();

    // Makes the Qt application (when there is none) and starts the
    // forwarder. 0 when it runs; 2 with usageWhy set for settings that do
    // not allow it (no callsign, position or NORAD number); 1 for a queue
    // that cannot be opened (said through message).
    int start(int argc, char** argv, const ForwardRequest& request, std::string& usageWhy,
              const std::function<void(const std::string&)>& message);
    FrameSink* sink();
    // Sends on what the queue holds until it is empty, a try failed (the
    // rest waits in the queue for the next run) or maxMs passed (0: no
    // limit); then stops and says the counts. 1 when frames were refused or
    // the queue failed, else 0.
    int finish(int maxMs, const std::function<void(const std::string&)>& message);

private:
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<Forwarder> forwarder_;
    bool failed_ = false;
};

}  // namespace orvek::cli
