#include "robustness_support.h"

#ifndef ORVEK_DECODE
#error "ORVEK_DECODE must name the orvek-decode program"
#endif

namespace robustness {

RunResult runDecode(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv{ORVEK_DECODE};
    argv.insert(argv.end(), args.begin(), args.end());
    // The kernel's peak for a child starts from what this process held when
    // it forked: see the sanitizer options below.
    return orvek::test::runProcess(argv, options);
}

std::vector<std::string> summaryFor(const std::array<int, 5>& counts) {
    std::vector<std::string> lines;
    for (int t = 1; t <= 7; ++t) lines.push_back("type " + std::to_string(t) + ": " + std::to_string(t <= 5 ? counts[t - 1] : 0));
    return lines;
}

std::vector<std::string> summaryOf(const RunResult& result) {
    const auto lines = splitLines(result.out, "\n");
    if (lines.size() < 7) return lines;
    return {lines.end() - 7, lines.end()};
}

std::vector<std::string> temporaryFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (const std::string name = e.path().filename().string();
            contains(name, ".part") || (name.front() == '.' && name.size() > 4 && name.ends_with(".tmp")))
            names.push_back(name);
    return names;
}

}  // namespace robustness

#if defined(__SANITIZE_ADDRESS__)
#define ORVEK_TESTS_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEK_TESTS_WITH_ASAN 1
#endif
#endif
#ifdef ORVEK_TESTS_WITH_ASAN
// A child's peak memory, as wait4 gives it, is at least what this process
// held when it forked the child. The sanitizer's quarantine keeps up to
// 256 MB of freed memory by default, which made children of a long test
// look larger than they are; a small quarantine keeps this process small.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
