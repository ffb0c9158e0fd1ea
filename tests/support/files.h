// Files for the tests: whole files written and read at once, lines of a
// text, and large files of random bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvek::test {

// Writes contents as the whole file; throws when the file cannot be written.
void writeFile(const std::filesystem::path& path, std::string_view contents);
// The whole file; throws when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes size bytes from a fixed-seed generator, a megabyte at a time.
void writeRandomFile(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed);

// Lines of a text cut at lineEnd (the line end itself dropped; with "\n" a
// CR before it is kept).
std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd = "\n");
// Lines of a frame log text whose lines all end in CR LF, without the CR LF.
// A line that does not end so is returned with "<no CR LF>" appended.
std::vector<std::string> frameLogLines(std::string_view text);

// The export files of two runs (STEM_typeN.csv for each type and STEM.tlm)
// that differ: one exists and the other not, or their bytes differ. Each is
// named by its suffix ("_type2.csv", ".tlm"); empty when all are the same.
std::vector<std::string> differingExports(const std::string& stem, const std::string& otherStem);

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace orvek::test
