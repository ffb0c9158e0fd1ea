// Exports that meet other files and other writers: a temporary name taken by
// a link or by another writer's half-written file, an export named like a
// file that was read, read-only targets, modes and owners of replaced files,
// two processes exporting into one folder, standard output that cannot be
// written, and paths through links resolved as the system resolves them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export/export_file.h"
#include "robustness_support.h"

using namespace robustness;

namespace {

const fs::path kData = ORVEK_TEST_DATA;

std::string sample() { return readFile(kData / "grsat-kiss-out.kss"); }

// Hands out the given names in turn, then the last one for ever.
orvek::TemporaryNameSource nameSequence(std::vector<std::string> names) {
    return [names = std::move(names), i = std::size_t{0}]() mutable { return names[std::min(i++, names.size() - 1)]; };
}

// The temporary name is taken by a link to a file that must not change, or
// by another writer's half-written file: neither is opened; the export uses
// a free name, or fails and says so when no name is free.
TEST(ExportConflicts, TakenTemporaryNamesAreNeverOpened) {
    struct Case {
        const char* name;
        std::vector<std::string> names;  // what the name source gives, in turn
        bool ok;
    };
    const std::vector<Case> cases{
        {"link, then half-written file, then a free name", {".link0000.tmp", ".half0000.tmp", ".free0000.tmp"}, true},
        {"every name taken", {".link0000.tmp", ".half0000.tmp"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "victim", "precious");
        fs::create_symlink(dir / "victim", dir / ".link0000.tmp");
        fs::create_symlink(dir / "victim", dir / "pass.tlm.part0");  // the earlier, predictable name
        writeFile(dir / ".half0000.tmp", "half of another writer's rep");
        writeFile(dir / "pass.tlm", "old report");
        const orvek::ExportResult r =
            orvek::writeFileSafely((dir / "pass.tlm").string(), "new report", {}, nameSequence(c.names));
        EXPECT_EQ(r.ok, c.ok) << r.statusText();
        EXPECT_EQ(readFile(dir / "pass.tlm"), c.ok ? "new report" : "old report");
        if (!c.ok) {
            EXPECT_TRUE(contains(r.statusText(), "pass.tlm could not be written: ")) << r.statusText();
        }
        EXPECT_EQ(readFile(dir / "victim"), "precious");
        EXPECT_TRUE(fs::is_symlink(dir / ".link0000.tmp"));
        EXPECT_EQ(readFile(dir / ".half0000.tmp"), "half of another writer's rep");
        EXPECT_FALSE(fs::exists(dir / ".free0000.tmp"));
    }
}

// Names of 240 to 251 characters take exports of up to 255: the temporary
// name beside them must fit as well.
TEST(ExportConflicts, LongNamesAndNamesStartingWithADot) {
    struct Case {
        std::string input;
        std::string report;
    };
    const std::vector<Case> cases{
        {std::string(236, 'a') + ".kss", std::string(236, 'a') + ".tlm"},
        {std::string(247, 'b') + ".kss", std::string(247, 'b') + ".tlm"},
        {std::string(251, 'c'), std::string(251, 'c') + ".tlm"},
        {".hidden.kss", ".hidden.tlm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        TempDir dir;
        writeFile(dir / c.input, sample());
        const RunResult r = runDecode({"--tlm", (dir / c.input).string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, (dir / c.report).string() + " has been written\n");
        EXPECT_TRUE(fs::is_regular_file(dir / c.report));
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    }
}

// No export replaces a file that was read, whether its name is the same
// text or another way to the same file.
TEST(ExportConflicts, ExportNamedLikeAFileReadIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;  // made as copies of the sample, in the folder
        std::vector<std::string> args;    // "@" stands for the folder
        std::string protectedFile;        // an input that an export would replace
    };
    const std::vector<Case> cases{
        {"report named like the input", {"pass.tlm"}, {"--tlm", "@/pass.tlm"}, "pass.tlm"},
        {"CSV file named like an earlier input, through z/..",
         {"pass_type1.csv", "pass.kss"}, {"--csv", "@/pass_type1.csv", "@/z/../pass.kss"}, "pass_type1.csv"},
        {"report named like an earlier input, through a linked folder",
         {"pass.tlm", "pass.kss"}, {"--tlm", "@/pass.tlm", "@/zlink/pass.kss"}, "pass.tlm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "z");
        fs::create_directory_symlink(dir.path(), dir / "zlink");
        for (const std::string& f : c.inputs) writeFile(dir / f, sample());
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a[0] == '@') a = dir.path().string() + a.substr(1);
            args.push_back(a);
        }
        const RunResult r = runDecode(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, " could not be written: it is one of the files read")) << r.err;
        EXPECT_EQ(readFile(dir / c.protectedFile), sample());
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A target without write permission is not replaced, for root neither; a
// replaced file keeps its mode (and its owner, where allowed); a new file
// gets the usual mode.
TEST(ExportConflicts, ReadOnlyTargetsModesAndOwners) {
    TempDir dir;
    const fs::path input = dir / "pass.kss";
    writeFile(input, sample());
    const fs::path report = dir / "pass.tlm";

    RunResult r = runDecode({"--tlm", input.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~currentUmask());

    writeFile(report, "kept");
    ASSERT_EQ(::chmod(report.c_str(), 0444), 0);
    r = runDecode({"--tlm", input.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, report.string() + " could not be written: it is read-only\n");
    EXPECT_EQ(readFile(report), "kept");

    ASSERT_EQ(::chmod(report.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(report.c_str(), 4242, 4343), 0);
    }
    r = runDecode({"--tlm", input.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(report), "kept");
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
    }
}

// A failing standard output is an error: exit status 1 and a message.
TEST(ExportConflicts, StandardOutputThatCannotBeWritten) {
    TempDir dir;
    writeFile(dir / "pass.kss", readFile(ORVEK_SAMPLE_PASS));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--log", (dir / "pass.kss").string()},
                                                 std::vector<std::string>{(dir / "pass.kss").string()}}) {
        SCOPED_TRACE(args.size());
        const RunResult r = runDecode(args, stdoutTo("/dev/full"));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, "orvek-decode: standard output could not be written: " + std::string(std::strerror(ENOSPC))))
            << r.err;
    }
}

// out/link/../pass.kss is the file the system finds there (other/../pass.kss),
// not out/pass.kss; the exports land beside the file read.
TEST(PathResolution, LinkDotDotReadsWhatCatReads) {
    TempDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "other");
    fs::create_directory_symlink("../other", dir / "out" / "link");
    writeFile(dir / "pass.kss", sample());  // two frames of every type
    writeFile(dir / "out" / "pass.kss", "");
    const std::string given = "out/link/../pass.kss";
    ASSERT_EQ(readFile(dir / given), sample()) << "the system reads the folder's pass.kss";
    const RunResult r = runDecode({"--tlm", given}, runIn(dir.path()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(summaryOf(r), summaryFor({2, 2, 2, 2, 2}));
    EXPECT_TRUE(fs::exists(dir / "pass.tlm"));
    EXPECT_FALSE(fs::exists(dir / "out" / "pass.tlm"));
}

// orvek-decode started without waiting, its output thrown away.
orvek::test::StartedProcess startDecode(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ORVEK_DECODE};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options = decodeOptions();
    options.stdoutPath = "/dev/null";
    return orvek::test::StartedProcess(argv, options);
}

std::map<std::string, std::string> exportsIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "pass.x") files[e.path().filename().string()] = readFile(e.path());
    return files;
}

// Two processes export files of the same names into one folder at the same
// time, many times: every file is whole, one of the two versions, and no
// temporary file is left.
TEST(ExportConflicts, TwoProcessesExportingIntoOneFolder) {
    // One input that the KISS reader and the text dump reader read differently.
    const std::string input = readFile(kData / "grsat-kiss-out.kss") + readFile(kData / "grsat-hexdump.txt");
    const std::vector<std::string> a{"--csv", "--tlm"};
    const std::vector<std::string> b{"--text", "--csv", "--tlm", "--record", "2"};
    const auto argsFor = [](std::vector<std::string> args, const fs::path& file) {
        args.push_back(file.string());
        return args;
    };
    TempDir alone;
    std::map<std::string, std::string> versionA, versionB;
    for (auto [args, version] : {std::pair{a, &versionA}, std::pair{b, &versionB}}) {
        fs::remove_all(alone / "x");
        fs::create_directory(alone / "x");
        writeFile(alone / "x" / "pass.x", input);
        ASSERT_EQ(runDecode(argsFor(args, alone / "x" / "pass.x")).exitCode, 0);
        *version = exportsIn(alone / "x");
    }
    ASSERT_EQ(versionA.size(), 6u);
    ASSERT_EQ(versionB.size(), 6u);
    for (const auto& [name, text] : versionA) ASSERT_NE(text, versionB[name]) << name;

    TempDir shared;
    const fs::path file = shared / "pass.x";
    writeFile(file, input);
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (; rounds < 50 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++rounds) {
        orvek::test::StartedProcess first = startDecode(argsFor(a, file));
        orvek::test::StartedProcess second = startDecode(argsFor(b, file));
        for (orvek::test::StartedProcess* p : {&first, &second}) {
            const RunResult end = *p->wait();
            // 1 when the other process renamed its file over this one's afterwards, which it reports.
            EXPECT_TRUE(end.exitCode >= 0 && end.exitCode <= 1) << "round " << rounds;
        }
        const auto files = exportsIn(shared.path());
        ASSERT_EQ(files.size(), 6u) << "round " << rounds;
        for (const auto& [name, text] : files)
            ASSERT_TRUE(text == versionA[name] || text == versionB[name]) << name << " in round " << rounds;
    }
    EXPECT_GE(rounds, 10);
}

}  // namespace
