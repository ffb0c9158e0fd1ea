// Exports never destroy a good file: a write that fails half-way (the file
// size limit), a folder that cannot exist, or a target that is a folder
// leaves the earlier file byte for byte, no temporary file, and a reason.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "input/open_command.h"
#include "robustness_support.h"

using namespace robustness;

namespace {

const fs::path kData = ORVEK_TEST_DATA;
const fs::path kSamplePass = ORVEK_SAMPLE_PASS;

std::unique_ptr<orvek::TelemetryStore> storeOf(const fs::path& kss) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    orvek::OpenState state(*store);
    orvek::NullFrameLog log;
    const auto result = orvek::runOpenCommand(state, orvek::InputKind::Kiss, {kss.string()}, log);
    EXPECT_FALSE(result.lostData());
    return store;
}

std::vector<orvek::ExportResult> writeAll(const fs::path& input, const orvek::TelemetryStore& store) {
    auto results = orvek::writeCsvFiles(input.string(), store, orvek::catalogueNames(), ".");
    results.push_back(orvek::writeTlmReport(input.string(), orvek::storeCounts(store), orvek::recordViewTexts(store, 1, ".")));
    return results;
}

std::map<fs::path, std::string> filesIn(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path()] = readFile(e.path());
    return files;
}

// Runs write in a child process whose files may not grow beyond limit bytes
// (SIGXFSZ ignored, so writes fail with EFBIG); returns the status texts the
// child reported, one a line.
std::vector<std::string> statusTextsUnderFileSizeLimit(rlim_t limit,
                                                       const std::function<std::vector<orvek::ExportResult>()>& write) {
    const RunResult child = orvek::test::outputWithFileSizeLimit(static_cast<long long>(limit), [&] {
        std::string report;
        for (const auto& r : write()) report += r.statusText() + "\n";
        return report;
    });
    EXPECT_EQ(child.exitCode, 0) << "child ended by signal " << child.signal;
    return splitLines(child.out, "\n");
}

// Good files from a first export (two records of each type); a second export
// of the 1500-frame sample pass fails half-way through every file.
TEST(SafeExport, WriteFailingHalfWayKeepsTheEarlierFiles) {
    TempDir dir;
    const fs::path input = dir / "pass.kss";
    for (const auto& r : writeAll(input, *storeOf(kData / "grsat-kiss-out.kss"))) ASSERT_TRUE(r.ok) << r.statusText();
    const auto before = filesIn(dir.path());
    ASSERT_EQ(before.size(), 6u);

    const auto big = storeOf(kSamplePass);
    const std::string tooLarge = std::strerror(EFBIG);
    struct Writer {
        const char* name;
        std::function<std::vector<orvek::ExportResult>()> write;
        std::vector<std::string> paths;
    };
    const std::vector<Writer> writers{
        {"writeFileSafely",
         [&] { return std::vector{orvek::writeFileSafely((dir / "pass.tlm").string(), std::string(1 << 20, 'x'))}; },
         {"pass.tlm"}},
        {"writeCsvFiles", [&] { return orvek::writeCsvFiles(input.string(), *big, orvek::catalogueNames(), "."); },
         {"pass_type1.csv", "pass_type2.csv", "pass_type3.csv", "pass_type4.csv", "pass_type5.csv"}},
        {"writeTlmReport",
         [&] {
             return std::vector{orvek::writeTlmReport(input.string(), orvek::storeCounts(*big),
                                                      orvek::recordViewTexts(*big, 300, "."))};
         },
         {"pass.tlm"}},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const auto texts = statusTextsUnderFileSizeLimit(2048, w.write);
        std::vector<std::string> expected;
        for (const std::string& name : w.paths) expected.push_back((dir / name).string() + " could not be written: " + tooLarge);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(filesIn(dir.path()), before);
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    }
}

// Failures that root meets too: the export folder is a regular file, or the
// name of one export is taken by a folder. The other files are written.
TEST(SafeExport, UnwritableTargetsAreReportedAndOthersWritten) {
    TempDir dir;
    const auto store = storeOf(kData / "grsat-kiss-out.kss");

    writeFile(dir / "notafolder", "keep me");
    const auto underFile = writeAll(dir / "notafolder" / "pass.kss", *store);
    ASSERT_EQ(underFile.size(), 6u);
    for (const auto& r : underFile) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.statusText(), r.path + " could not be written: " + std::strerror(ENOTDIR));
    }
    EXPECT_EQ(readFile(dir / "notafolder"), "keep me");

    fs::create_directory(dir / "pass_type2.csv");
    writeFile(dir / "pass_type2.csv" / "inside", "x");
    const auto results = writeAll(dir / "pass.kss", *store);
    ASSERT_EQ(results.size(), 6u);
    for (const auto& r : results) {
        SCOPED_TRACE(r.path);
        const bool blocked = r.path == (dir / "pass_type2.csv").string();
        EXPECT_EQ(r.ok, !blocked) << r.statusText();
        if (blocked) {
            EXPECT_TRUE(contains(r.statusText(), " could not be written: ")) << r.statusText();
        } else {
            EXPECT_TRUE(fs::is_regular_file(r.path));
        }
    }
    EXPECT_EQ(readFile(dir / "pass_type2.csv" / "inside"), "x");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// The same through orvek-decode: exit status 1, every file named with its
// reason on stderr, the files of the earlier run untouched.
TEST(SafeExport, DecodeReportsExportsItCouldNotWrite) {
    TempDir dir;
    const fs::path input = dir / "pass.kss";
    fs::copy_file(kData / "grsat-kiss-out.kss", input);
    const RunResult first = runDecode({"--csv", "--tlm", input.string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto before = filesIn(dir.path());
    ASSERT_EQ(before.size(), 7u);  // the input, five CSV files and the report

    fs::remove(input);
    fs::copy_file(kSamplePass, input);
    auto expected = before;
    expected[input] = readFile(input);
    const RunResult r = runDecode({"--csv", "--tlm", input.string()}, fileSizeLimited(4096));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(summaryOf(r), summaryFor({300, 300, 300, 300, 300}));
    for (const char* name : {"pass_type1.csv", "pass_type2.csv", "pass_type3.csv", "pass_type4.csv", "pass_type5.csv", "pass.tlm"})
        EXPECT_TRUE(contains(r.err, (dir / name).string() + " could not be written: " + std::strerror(EFBIG))) << r.err;
    EXPECT_EQ(filesIn(dir.path()), expected);
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

}  // namespace
