/*
 * Test helpers that write and read whole files in binary mode, fill a file with seeded random
 * bytes, cut text into lines and compare the export files of two runs. The file helpers throw
 * std::runtime_error naming the path when a file cannot be opened or written.
 */
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/store.h"

namespace orvek::test {

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // The stream is closed before it is checked, so a failure flushing the buffered bytes also
    // sets the failbit and throws.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    // The whole stream buffer is copied in one step; an empty file gives an empty string.
    s << f.rdbuf();
    return s.str();
}

void writeRandomFile(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    // 1 << 17 words of 8 bytes each make 1,048,576 bytes per chunk.
    std::vector<std::uint64_t> chunk(1 << 17);  // 1 MiB
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path.string());
    while (size > 0) {
        // Every chunk is refilled in full, even the last partial one, so byte k depends only on
        // seed: a 1.5 MiB file begins with the same MiB as a 1 MiB file of the same seed.
        for (auto& w : chunk) w = gen();
        // For size 1,572,864, the loop writes 1,048,576 bytes, then 524,288.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size() * 8));
        if (std::fwrite(chunk.data(), 1, n, f) != n) {
            std::fclose(f);
            throw std::runtime_error("cannot write " + path.string());
        }
        size -= n;
    }
    // fclose flushes what is still buffered, so its failure is a write failure too.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
}

// A text ending in lineEnd gives no empty last line: "a\nb\n" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and an empty text gives none.
std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(lineEnd, start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return lines;
}

std::vector<std::string> frameLogLines(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    // Lines from splitLines still end in the CR of a CR LF; that CR is removed, and a line without
    // one is marked.
    for (std::string& l : lines) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        else
            l += "<no CR LF>";
    }
    // A last line without LF is marked even when it ends in CR: "a\r\nb\r" gives {"a", "b<no CR
    // LF>"}.
    if (!text.empty() && text.back() != '\n') lines.back() += "<no CR LF>";
    return lines;
}

// Suffixes are ".tlm" and "_type1.csv" to "_type<kTypeCount>.csv".
std::vector<std::string> differingExports(const std::string& stem, const std::string& otherStem) {
    std::vector<std::string> suffixes = {".tlm"};
    for (int type = 1; type <= kTypeCount; ++type) suffixes.push_back("_type" + std::to_string(type) + ".csv");
    std::vector<std::string> differing;
    for (const std::string& suffix : suffixes) {
        // A file missing from both runs counts as the same; bytes are read only when both exist.
        const bool here = std::filesystem::exists(stem + suffix);
        if (here != std::filesystem::exists(otherStem + suffix) || (here && readFile(stem + suffix) != readFile(otherStem + suffix)))
            differing.push_back(suffix);
    }
    return differing;
}

}  // namespace orvek::test
