// The TLM report and the CSV files: output names, exact contents, and what
// happens when a file cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/decoder.h"
#include "core/value_text.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::Frame;

// Lists the names of the folder's direct entries only, files and folders alike, without descending
// into them. So a folder named pass_type2.csv counts as one name, and the file inside it does not
// appear.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Each case is an input path, a suffix and the expected output. Only the part after the last '/'
// or '\\' is cut, at its first dot that does not begin the name. Dots in folder names such as
// my.data or v1.2 stay.
TEST(ExportPath, CutsAtTheFirstDotOfTheFileName) {
    const struct {
        const char* input;
        const char* suffix;
        const char* output;
    } cases[] = {
        {"/home/op/.local/pass1.kss", ".tlm", "/home/op/.local/pass1.tlm"},
        {"C:\\my.data\\pass1.kss", ".tlm", "C:\\my.data\\pass1.tlm"},
        {"C:\\data\\pass1.kss", "_type1.csv", "C:\\data\\pass1_type1.csv"},
        {"pass1.old.txt", ".tlm", "pass1.tlm"},
        {"/data/v1.2/pass1.old.txt", "_type5.csv", "/data/v1.2/pass1_type5.csv"},
        {"C:/my.data\\x.y.z", ".tlm", "C:/my.data\\x.tlm"},
        {"/data/pass1", ".tlm", "/data/pass1.tlm"},
        {"/a.b/pass", "_type3.csv", "/a.b/pass_type3.csv"},
        {"pass", ".tlm", "pass.tlm"},
        // Dots that begin a name are part of it: no export named only by its suffix.
        {"/data/.kss", ".tlm", "/data/.kss.tlm"},
        {"/data/.hidden.kss", ".tlm", "/data/.hidden.tlm"},
        {".hidden", "_type2.csv", ".hidden_type2.csv"},
        {"/data/..x.y.kss", ".tlm", "/data/..x.tlm"},
    };
    // Traced: "/data/..x.y.kss" keeps the leading dots of "..x.y.kss", cuts at the dot before "y",
    // and appends ".tlm" to give "/data/..x.tlm". A name with no such dot, like "pass", gets the
    // suffix appended whole.
    for (const auto& c : cases) EXPECT_EQ(exportPath(c.input, c.suffix), c.output) << c.input;
}

TEST(TlmReport, PadToWidth) {
    // An 8-character name is padded with 14 spaces up to the 22 columns used for the name column
    // of the report.
    EXPECT_EQ(padToWidth("OBD_MODE", 22), "OBD_MODE" + std::string(14, ' '));
    // A 21-character name needs only one space to reach 22.
    EXPECT_EQ(padToWidth("OBD_PLCN_M_TXERR_CNT1", 22), "OBD_PLCN_M_TXERR_CNT1 ");
    EXPECT_EQ(padToWidth(std::string(22, 'x'), 22), std::string(22, 'x'));
    // A name longer than the width comes back whole: padding never cuts.
    EXPECT_EQ(padToWidth(std::string(25, 'x'), 22), std::string(25, 'x'));
    // An empty name becomes the full width of spaces.
    EXPECT_EQ(padToWidth("", 22), std::string(22, ' '));
}

// Slot texts with the catalogue names and units and a value text per slot.
SlotTexts textsWithValues() {
    // Every slot gets its catalogue name and unit and the value "v" followed by its slot number,
    // so each report line shows which slot it was taken from.
    SlotTexts t;
    for (int s = 0; s < kSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        t.names[i] = slotName(s);
        t.units[i] = slotUnit(s);
        t.values[i] = "v" + std::to_string(s);
    }
    return t;
}

// The report header is the title, a rule of 51 '=' signs and an empty line, each ended by CR LF.
const std::string kHeader = std::string(kReportTitle) + "\r\n" + std::string(51, '=') + "\r\n\r\n";

TEST(TlmReport, HeaderOnlyWithoutRecords) {
    // rfind with position 0 only matches at the start, so this checks the title begins with this
    // prefix.
    EXPECT_EQ(std::string(kReportTitle).rfind("ORVEK Telemetry Decoder   ", 0), 0u);
    // The prefix is 26 characters long, so a longer title has text after the three spaces.
    EXPECT_GT(kReportTitle.size(), 26u) << "an author credit follows the three spaces";
    // With every count zero, the report is only the header, whatever the slot texts hold.
    EXPECT_EQ(buildTlmReport({0, 0, 0, 0, 0}, textsWithValues()), kHeader);
}

TEST(TlmReport, BlocksOfTypesWithRecordsInTypeOrder) {
    SlotTexts t = textsWithValues();
    // Slot 0 is set to a real value; its unit is empty, so its line ends in a space after the
    // value.
    t.values[0] = "3";
    t.values[16] = "23";
    // Counts are indexed by type: here type 3 has two records and type 5 has one. Types with zero
    // records get no block.
    const std::string report = buildTlmReport({0, 0, 2, 0, 1}, t);
    // The dash line under a heading is as long as the heading: "type 3 (OBDH)" has 13 characters,
    // so there are 13 dashes.
    std::string expected = kHeader + "type 3 (OBDH)\r\n-------------\r\n";
    for (int s = 0; s <= 38; ++s) {
        const std::string name(slotName(s));
        // Each slot line is the name padded to 22 columns, ": ", the value text, a space and the
        // unit, then CR LF.
        expected += name + std::string(22 - name.size(), ' ') + ": " + t.values[static_cast<std::size_t>(s)] + " " +
                    std::string(slotUnit(s)) + "\r\n";
    }
    expected += "\r\ntype 5 (FDIR and TMTC)\r\n----------------------\r\n";
    for (int s = 188; s <= 236; ++s) {
        const std::string name(slotName(s));
        // The expected text for slots 188 to 236 has nothing after the space following the value,
        // that is, no unit.
        expected += name + std::string(22 - name.size(), ' ') + ": v" + std::to_string(s) + " \r\n";
    }
    expected += "\r\n";
    EXPECT_EQ(report, expected);
    // With an empty unit, the line still keeps the space that would precede a unit.
    EXPECT_NE(report.find("\r\nOBD_MODE              : 3 \r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nOBD_TEMP1_PDU1        : 23 C\r\n"), std::string::npos);
}

TEST(TlmReport, EveryTypeInOrderAndCrLfEverywhere) {
    // Counts above one, even 1000, still give a single block per type, as the line total below
    // shows.
    const std::string report = buildTlmReport({1, 5, 1, 1, 1000}, textsWithValues());
    const auto lines = test::splitLines(report);
    // Three header lines plus, per type, a heading, a dash line, one line per slot and an empty
    // line, which is N + 3. The total is 3 + 49 + 62 + 42 + 46 + 52 = 254 lines.
    ASSERT_EQ(lines.size(), 3u + (46 + 3) + (59 + 3) + (39 + 3) + (43 + 3) + (49 + 3));
    for (const auto& l : lines) {
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back(), '\r');
        // Each split piece must end in exactly one carriage return, so every line break in the
        // report is CR LF, with no bare CR or bare LF.
        EXPECT_EQ(std::count(l.begin(), l.end(), '\r'), 1);
    }
    const std::vector<std::string> headings = {"type 1 (General)\r", "type 2 (Power)\r", "type 3 (OBDH)\r",
                                               "type 4 (AOCS and sensor/actuator)\r", "type 5 (FDIR and TMTC)\r"};
    // Starts past the three header lines.
    std::size_t at = 3;
    const int sizes[] = {46, 59, 39, 43, 49};
    for (const FrameType type : kAllFrameTypes) {
        const std::string& h = headings[typeIndex(type)];
        EXPECT_EQ(lines[at], h);
        // The heading held here includes its trailing '\r', hence size() - 1 dashes.
        EXPECT_EQ(lines[at + 1], std::string(h.size() - 1, '-') + "\r");
        const std::string firstSlot = "v" + std::to_string(slotRange(type).first) + " ";
        // Column 22 is where ": " follows the padded name. The first slot line must show the value
        // text of the first slot in the type's range.
        EXPECT_EQ(lines[at + 2].substr(22, 2 + firstSlot.size()), ": " + firstSlot);
        // Skips the heading, the dashes and the type's slot lines, landing on the empty line that
        // ends the block.
        at += 2 + static_cast<std::size_t>(sizes[typeIndex(type)]);
        EXPECT_EQ(lines[at], "\r");
        ++at;
    }
    EXPECT_EQ(report.find("v85 "), std::string::npos) << "slot 85 is written";
}

TEST(TlmReport, RecordViewTexts) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder{*store};
    Frame obdh(5);
    // Both frames carry type byte 5, which is stored as type 3 (OBDH). Byte 80 holds 0xFF and byte
    // 20 the value 3, and then 4 in the second frame.
    obdh.set(80, {0xFF}).set(20, {3});
    test::loadFrame(decoder, obdh);
    decoder.decodeBuffer();
    obdh.set(20, {4});
    test::loadFrame(decoder, obdh);
    decoder.decodeBuffer();
    // Asks for the texts of record number 2 with a comma as decimal mark. Record 2 of type 3 is
    // the second frame, so slot 0 shows its byte 20.
    const SlotTexts second = recordViewTexts(*store, 2, ",");
    EXPECT_EQ(second.values[0], "4");
    // The comma passed in appears as the decimal mark of the value read from byte 80.
    EXPECT_EQ(second.values[16], "-0,1");
    // No type 1 frame was stored, yet its slot still gets a text.
    EXPECT_EQ(second.values[39], "0") << "record 2 of type 1 is fresh";
    EXPECT_EQ(second.values[85], "");
    EXPECT_EQ(second.names[16], "OBD_TEMP1_PDU1");
    EXPECT_EQ(second.units[16], "C");
    EXPECT_EQ(second.units[0], "");
    // Record 1 is the first frame, whose byte 20 held 3.
    EXPECT_EQ(recordViewTexts(*store, 1, ".").values[0], "3");
    // Two frames were decoded and both went to type 3; no other type gained a record.
    EXPECT_EQ(storeCounts(*store), (std::array<int, kTypeCount>{0, 0, 2, 0, 0}));
}

TEST(TlmReport, WrittenNextToTheInputFileAndReplaced) {
    test::TempDir dir;
    // The input name has two dots; the report is named after the part before the first one.
    const std::string input = dir.file("pass1.old.kss");
    const SlotTexts t = textsWithValues();
    ExportResult r = writeTlmReport(input, {1, 0, 0, 0, 0}, t);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, dir.file("pass1.tlm"));
    // The status text joins the output path and the outcome.
    EXPECT_EQ(r.statusText(), dir.file("pass1.tlm") + " has been written");
    EXPECT_EQ(test::readFile(r.path), buildTlmReport({1, 0, 0, 0, 0}, t));
    // A second write with all counts zero replaces the first file with the header alone.
    r = writeTlmReport(input, {0, 0, 0, 0, 0}, t);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(test::readFile(r.path), kHeader);
    // Neither write leaves a second file, such as a temporary one, next to the report.
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"pass1.tlm"});
}

TEST(TlmReport, NoInputFile) {
    // An empty input path gives a failure before any output name is formed.
    const ExportResult r = writeTlmReport("", {1, 1, 1, 1, 1}, textsWithValues());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.statusText(), "no input file");
    // No file named only by the suffix is made in the working folder.
    EXPECT_FALSE(fs::exists(".tlm"));
}

class CsvExport : public ::testing::Test {
protected:
    // Builds a frame of the given type byte with fields filled from the seed, sets the receive
    // time and requires the decoder to store it. Since ASSERT_EQ in a void helper only returns
    // from the helper, a failure here does not stop the calling test itself.
    void addRecord(int typeByte, unsigned seed, const std::string& timestamp) {
        Frame f(typeByte);
        f.fillFields(seed);
        test::loadFrame(decoder, f);
        decoder.setReceiveTime(timestamp);
        ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
    }
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder{*store};
    // The catalogue names used as the CSV column headings.
    const std::array<std::string, kSlotCount> names = catalogueNames();
};

TEST_F(CsvExport, FileOfOneType) {
    addRecord(5, 1, "2019-01-05 12:34:56");
    // An empty receive time gives an empty time column for that record.
    addRecord(5, 2, "");
    addRecord(5, 3, "2019-01-05 12:35:56");
    Frame known(5);
    // A frame with known bytes: byte 20 is 7, byte 80 is 0xFF, and bytes 63 to 67 are 1, 0, 0, 0,
    // 1.
    known.set(20, {7}).set(80, {0xFF}).set(63, {1, 0, 0, 0, 1});
    test::loadFrame(decoder, known);
    decoder.setReceiveTime("T");
    decoder.decodeBuffer();

    std::string csv, buffer;
    // Writes the type 3 records with a comma as decimal mark through the given buffer. The sink
    // appends every part handed to it and returns true for each one.
    ASSERT_TRUE(writeCsvText(*store, FrameType::Obdh, names, ",", buffer, [&](std::string_view part) {
        csv.append(part);
        return true;
    }));
    const auto lines = test::splitLines(csv);
    // One heading line plus four records.
    ASSERT_EQ(lines.size(), 5u);
    // The file ends with the last column's ';' followed by CR LF.
    EXPECT_EQ(csv.substr(csv.size() - 3), ";\r\n");
    EXPECT_EQ(lines[0].rfind("time;OBD_MODE;OBD_OLD_MODE;OBD_ACTIVE_TASK;", 0), 0u);
    std::string header = "time;";
    // The heading is "time;" followed by each type 3 slot name and ';', for slots 0 to 38.
    for (int s = 0; s <= 38; ++s) header += std::string(slotName(s)) + ";";
    EXPECT_EQ(lines[0], header + "\r");
    const char* stamps[] = {"2019-01-05 12:34:56", "", "2019-01-05 12:35:56", "T"};
    for (int n = 1; n <= 4; ++n) {
        std::string line = stamps[n - 1] + std::string(";");
        // Each record line is its time text and ';', then each value formatted with the comma
        // decimal mark and followed by ';'.
        for (int s = 0; s <= 38; ++s) line += valueText(store->record(FrameType::Obdh, n).values[static_cast<std::size_t>(s)], ",") + ";";
        EXPECT_EQ(lines[static_cast<std::size_t>(n)], line + "\r") << "record " << n;
    }
    // The known frame gives 7 in slot 0 and zeros in slots 1 to 12. Slot 13 takes the bytes 1, 0,
    // 0, 0, 1, which assemble to 2^32 + 1 = 4294967297. Slot 16 reads "-0,1".
    EXPECT_EQ(lines[4].rfind("T;7;0;0;0;0;0;0;0;0;0;0;0;0;4294967297;0;0;-0,1;0;", 0), 0u) << lines[4];
    // One ';' after the time and one after each of the 39 slots makes 40 on every line, the
    // heading included.
    for (const auto& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), ';'), 40) << l;
}

TEST_F(CsvExport, OnlyTypesWithRecordsAreWrittenAndOlderFilesStay) {
    test::TempDir dir;
    // Type bytes 4 and 6 give records of types 2 and 4, as the expected paths below show: one
    // record of type 2 and two of type 4.
    addRecord(4, 1, "a");
    addRecord(6, 2, "b");
    addRecord(6, 3, "c");
    const std::string input = dir.file("pass1.kss");
    test::writeFile(input, "");
    // A type 1 file left from before; type 1 has no records, so it must not be touched.
    test::writeFile(dir.file("pass1_type1.csv"), "older file");
    std::vector<std::string> reported;
    // The callback receives each result's status text in the order the files are written.
    const auto results = writeCsvFiles(input, *store, names, ".", [&](const ExportResult& r) { reported.push_back(r.statusText()); });
    // Only the two types with records get a file, in type order.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path, dir.file("pass1_type2.csv"));
    EXPECT_EQ(results[1].path, dir.file("pass1_type4.csv"));
    EXPECT_TRUE(results[0].ok && results[1].ok);
    EXPECT_EQ(reported, (std::vector<std::string>{dir.file("pass1_type2.csv") + " has been written",
                                                  dir.file("pass1_type4.csv") + " has been written"}));
    EXPECT_EQ(test::readFile(results[0].path), test::csvText(*store, FrameType::Power, names, "."));
    // A heading line and the two type 4 records.
    EXPECT_EQ(test::splitLines(test::readFile(results[1].path)).size(), 3u);
    EXPECT_EQ(test::readFile(dir.file("pass1_type1.csv")), "older file");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"pass1.kss", "pass1_type1.csv", "pass1_type2.csv", "pass1_type4.csv"}));
    // An empty input path gives no results at all.
    EXPECT_TRUE(writeCsvFiles("", *store, names, ".").empty()) << "no input file: nothing written";
}

// Files of full histories are written through a buffer much smaller than
// they are: what reaches the disk is still the whole text, part after part,
// for every type and either separator, replacing a longer older file.
TEST_F(CsvExport, FullHistoriesAreWrittenWhole) {
    // Fills every type to its history capacity. Every third record has an empty time, and each
    // record's seed differs by number and type.
    for (const FrameType type : kAllFrameTypes)
        for (int n = 1; n <= kHistoryCapacity; ++n)
            addRecord(typeByteOf(type), static_cast<unsigned>(n * 7 + typeNumber(type)), n % 3 ? "2026-11-28 14:05:00" : "");
    test::TempDir dir;
    const std::string input = dir.file("day.kss");
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        for (const FrameType type : kAllFrameTypes)
            test::writeFile(dir.file("day" + csvSuffix(type)), std::string(4 << 20, 'x'));
        const auto results = writeCsvFiles(input, *store, names, separator);
        ASSERT_EQ(results.size(), static_cast<std::size_t>(kTypeCount));
        for (const FrameType type : kAllFrameTypes) {
            const ExportResult& r = results[typeIndex(type)];
            EXPECT_TRUE(r.ok) << r.error;
            const std::string expected = test::csvText(*store, type, names, separator);
            // The text must be longer than 2 << 16 = 131072 bytes.
            ASSERT_GT(expected.size(), std::size_t{2} << 16) << "the text spans fewer than three parts";
            // EXPECT_TRUE with == keeps a failure from printing both texts, which run to many
            // megabytes.
            EXPECT_TRUE(test::readFile(r.path) == expected) << r.path;
        }
    }
}

TEST_F(CsvExport, AFileThatCannotBeWrittenDoesNotStopTheOthers) {
    test::TempDir dir;
    // Type bytes 3, 4 and 5 give one record each of types 1, 2 and 3.
    addRecord(3, 1, "a");
    addRecord(4, 2, "b");
    addRecord(5, 3, "c");
    const std::string input = dir.file("pass.kss");
    // A folder where the type 2 file should go: it cannot be replaced.
    fs::create_directory(dir.file("pass_type2.csv"));
    // A file inside the folder keeps it from being removed as an empty folder would be.
    test::writeFile(dir.file("pass_type2.csv/keep"), "x");
    const auto results = writeCsvFiles(input, *store, names, ".");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].ok);
    // Only the type 2 result fails; the files of types 1 and 3 are still written.
    EXPECT_FALSE(results[1].ok);
    EXPECT_TRUE(results[2].ok);
    EXPECT_FALSE(results[1].error.empty());
    // A failed status text is the path, " could not be written: " and the reason.
    EXPECT_EQ(results[1].statusText(), dir.file("pass_type2.csv") + " could not be written: " + results[1].error);
    EXPECT_TRUE(fs::is_directory(dir.file("pass_type2.csv")));
    // The directory listing shows no temporary file left in the folder.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"pass_type1.csv", "pass_type2.csv", "pass_type3.csv"}))
        << "a temporary file was left behind";
}

TEST(ExportFailures, UnwritableFoldersGiveAReason) {
    test::TempDir dir;
    test::writeFile(dir.file("plain"), "a regular file");
    // One input lies in a folder that does not exist, the other under a regular file used as a
    // folder.
    std::vector<std::string> inputs = {dir.file("missing/pass.kss"), dir.file("plain/pass.kss")};
    if (!test::runningAsRoot()) {
        // Permission bits do not stop root; the cases above fail for everyone.
        fs::create_directory(dir.file("readonly"));
        // Read and search permission only, so no file can be created in the folder.
        fs::permissions(dir.file("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
        inputs.push_back(dir.file("readonly/pass.kss"));
    }
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder{*store};
    // One frame of type byte 3 gives a single type 1 record, so exactly one CSV file is attempted.
    test::loadFrame(decoder, Frame(3));
    decoder.decodeBuffer();
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // The report is made from the store's counts and the texts of record 1.
        const ExportResult tlm = writeTlmReport(input, storeCounts(*store), recordViewTexts(*store, 1, "."));
        EXPECT_FALSE(tlm.ok);
        EXPECT_FALSE(tlm.error.empty());
        // The path in the status text is the one exportPath forms from the input.
        EXPECT_EQ(tlm.statusText(), exportPath(input, ".tlm") + " could not be written: " + tlm.error);
        const auto csv = writeCsvFiles(input, *store, catalogueNames(), ".");
        // A result is still returned for the one type with records, and it fails.
        ASSERT_EQ(csv.size(), 1u);
        EXPECT_FALSE(csv[0].ok);
    }
    // The regular file standing in for a folder keeps its contents.
    EXPECT_EQ(test::readFile(dir.file("plain")), "a regular file");
}

// A write that fails half-way (the file size limit is reached) leaves the
// existing file as it was and no temporary file behind.
TEST(ExportFailures, ExistingFileSurvivesAFailedWrite) {
    test::TempDir dir;
    const std::string path = dir.file("pass.tlm");
    test::writeFile(path, "the good report");
    // Runs the write under a 4096-byte file size limit. The lambda returns 0 only if the
    // 100000-byte write fails and names a reason.
    const int code = test::runWithFileSizeLimit(4096, [&] {
        const ExportResult r = writeFileSafely(path, std::string(100000, 'x'));
        return !r.ok && !r.error.empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "the write did not fail or gave no reason";
    // The failed write leaves the old report as it was, with no temporary file beside it.
    EXPECT_EQ(test::readFile(path), "the good report");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"pass.tlm"});
    if (!test::runningAsRoot()) {
        // A folder made read-only after the file was written: the new file
        // cannot be made, the old one stays.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        const ExportResult r = writeFileSafely(path, "new report");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // Write permission is given back so the final write below can create its file.
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(test::readFile(path), "the good report");
    }
    // Without the limit the same write succeeds.
    EXPECT_TRUE(writeFileSafely(path, std::string(100000, 'x')).ok);
    // The whole text reached the disk.
    EXPECT_EQ(fs::file_size(path), 100000u);
}

}  // namespace
}  // namespace orvek
