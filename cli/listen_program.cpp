// Finding and starting orvek-decode-listen, the live session program, from
// orvek-decode, which decodes files without loading Qt.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "cli/listen.h"

namespace orvek::cli {

namespace {

constexpr const char* kListenProgram = "orvek-decode-listen";

// The folder of the running program, from the system where it can say so,
// else from the name it was started by.
std::string programFolder(const char* argv0) {
    std::string path;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer)
        path.assign(buffer, static_cast<std::size_t>(n));
    else if (argv0 && std::strchr(argv0, '/'))
        path = argv0;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string listenProgramPath(const char* argv0) {
    const std::string folder = programFolder(argv0);
    if (folder.empty()) return {};
    for (const std::string& candidate :
         {folder + kListenProgram, folder + "../libexec/orvek-telemetry-decoder/" + kListenProgram})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

}  // namespace

int runListenProgram(char** argv, const std::function<void(const std::string&)>& message) {
    const std::string program = listenProgramPath(argv[0]);
    if (program.empty()) {
        message(std::string("the live session program ") + kListenProgram +
                " was not found beside this program nor in ../libexec/orvek-telemetry-decoder/");
        return 1;
    }
    ::execv(program.c_str(), argv);
    message("the live session program " + program + " could not be started: " + std::strerror(errno));
    return 1;
}

}  // namespace orvek::cli
