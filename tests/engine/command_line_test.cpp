// The command line of orvek-decode read without running anything: each
// argument list against every field it should give, or the exact reason of
// its usage error. cli_test.cpp runs the program itself on the same rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace orvek::cli {
namespace {

// Builds a real argv: the program name first, then the arguments, then a null pointer, as main
// receives it.
CommandLine parse(const std::vector<std::string>& args) {
    // storage owns the strings and lives until parseCommandLine returns, so the char pointers stay
    // valid through the call.
    std::vector<std::string> storage = {"orvek-decode"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // s.data() on a non-const string gives the char* argv needs.
    for (std::string& s : storage) argv.push_back(s.data());
    // argv[argc] is a null pointer, as in main.
    argv.push_back(nullptr);
    // argc counts the program name but not the null terminator.
    return parseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// Every field, so that a case also shows what an option must leave alone.
void expectSame(const CommandLine& got, const CommandLine& want) {
    // The action and the exact usage error come first; every option field then follows, so a stray
    // side effect of any option shows up.
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.usageError, want.usageError);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.log, want.log);
    EXPECT_EQ(got.csv, want.csv);
    EXPECT_EQ(got.tlm, want.tlm);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(got.listening, want.listening);
    EXPECT_EQ(got.listen.servers, want.listen.servers);
    EXPECT_EQ(got.listen.capture, want.listen.capture);
    EXPECT_EQ(got.listen.frames, want.listen.frames);
    EXPECT_EQ(got.listen.seconds, want.listen.seconds);
    EXPECT_EQ(got.archive.path, want.archive.path);
    EXPECT_EQ(got.archive.from, want.archive.from);
    EXPECT_EQ(got.archive.to, want.archive.to);
    EXPECT_EQ(got.archive.out, want.archive.out);
    EXPECT_EQ(got.archive.station, want.archive.station);
    // readingArchive() is compared too, since it is derived from the fields rather than stored.
    EXPECT_EQ(got.readingArchive(), want.readingArchive());
    EXPECT_EQ(got.limits.file, want.limits.file);
    EXPECT_EQ(got.limits.printTemplate, want.limits.printTemplate);
    EXPECT_EQ(got.forward.forward, want.forward.forward);
    EXPECT_EQ(got.forward.callsign, want.forward.callsign);
    EXPECT_EQ(got.forward.latitude, want.forward.latitude);
    EXPECT_EQ(got.forward.longitude, want.forward.longitude);
    EXPECT_EQ(got.forward.noradId, want.forward.noradId);
    EXPECT_EQ(got.forward.url, want.forward.url);
    EXPECT_EQ(got.forward.files, want.forward.files);
    EXPECT_EQ(got.forward.dryRun, want.forward.dryRun);
    EXPECT_EQ(got.forward.queue, want.forward.queue);
    EXPECT_EQ(got.forward.anyGiven, want.forward.anyGiven);
}

// Brackets each argument so empty strings and spaces are visible in a trace: an empty argument
// shows as "[]".
std::string shown(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "] ";
    return s;
}

// Each case edits a default CommandLine into the one its arguments must give; every field left
// alone must keep its default.
TEST(CliCommandLine, WhatWasAsked) {
    using A = CommandLine::Action;
    const struct {
        std::vector<std::string> args;
        std::function<void(CommandLine&)> want;  // applied to a default command line
    } cases[] = {
        // FILEs stay in the order given: the read sorts them.
        {{"b.kss", "a.kss"}, [](CommandLine& c) { c.files = {"b.kss", "a.kss"}; }},
        {{"--text", "--log", "--csv", "--tlm", "--record", "7", "x.txt"},
         [](CommandLine& c) {
             // --text sets the kind; the three outputs and the record are independent fields.
             c.kind = InputKind::TextDump;
             c.log = c.csv = c.tlm = true;
             c.record = 7;
             c.files = {"x.txt"};
         }},
        // The last --format or --text counts; "-" and "" are FILEs.
        {{"--text", "--format=satnogs-json", "--record=1000", "-", "x", ""},
         [](CommandLine& c) {
             // --text came first, so --format=satnogs-json, being last, sets the kind.
             c.kind = InputKind::SatnogsJson;
             c.record = 1000;
             // "-" and the empty string are kept as FILEs, in the order given.
             c.files = {"-", "x", ""};
         }},
        {{"--format", "kiss", "--text", "f"},
         [](CommandLine& c) {
             // Here --text comes after --format kiss, so the text dump wins.
             c.kind = InputKind::TextDump;
             c.files = {"f"};
         }},
        // After "--" everything is a FILE, --help included.
        {{"--log", "--", "--help", "--csv"},
         [](CommandLine& c) {
             c.log = true;
             // Options before "--" still apply; everything after it is a FILE.
             c.files = {"--help", "--csv"};
         }},
        {{"--listen", "a:1", "--listen", "b:2", "--capture", "c.kss", "--frames", "5", "--seconds", "2.5",
          "--archive", "db", "--format", "kiss", "--log"},
         [](CommandLine& c) {
             // --format kiss is accepted with --listen, and --archive records the session; no FILE
             // is needed.
             c.listening = true;
             c.listen.servers = {"a:1", "b:2"};
             c.listen.capture = "c.kss";
             c.listen.frames = 5;
             // --seconds takes a fraction; --frames must be whole.
             c.listen.seconds = 2.5;
             c.archive.path = "db";
             c.kind = InputKind::Kiss;
             c.log = true;
         }},
        {{"--archive=db", "--from", "2024-01-01", "--to=2024-01-02 10:00:00", "--out", "s", "--csv", "--limits", "l.txt",
          "--record", "2", "--log"},
         [](CommandLine& c) {
             c.archive.path = "db";
             c.archive.from = "2024-01-01";
             c.archive.to = "2024-01-02 10:00:00";
             c.archive.out = "s";
             // --log and --csv combine with reading an archive, together with a limits file and a
             // record.
             c.csv = c.log = true;
             c.limits.file = "l.txt";
             c.record = 2;
         }},
        // A session's exports go beside its capture file, archive or not.
        {{"--listen", "a:1", "--archive", "db", "--csv", "--tlm"},
         [](CommandLine& c) {
             c.listening = true;
             c.listen.servers = {"a:1"};
             c.archive.path = "db";
             // --csv and --tlm need no --out here, unlike reading an archive.
             c.csv = c.tlm = true;
         }},
        // With FILEs the archive is written, not read.
        {{"--archive", "db", "--limits=l.txt", "f"},
         [](CommandLine& c) {
             // With FILEs present, --from, --to and --out are absent and the archive path stands
             // alone.
             c.archive.path = "db";
             c.limits.file = "l.txt";
             c.files = {"f"};
         }},
        // A shared archive records the receiving station; --station-callsign is forwarding's.
        {{"--archive", "postgresql://ops@db.example:5432/mission", "--station", "roof", "f"},
         [](CommandLine& c) {
             // An archive value in URL form is stored as given, without being taken apart.
             c.archive.path = "postgresql://ops@db.example:5432/mission";
             c.archive.station = "roof";
             c.files = {"f"};
         }},
        {{"--listen", "a:1", "--archive", "db", "--station=dish 2"},
         [](CommandLine& c) {
             c.listening = true;
             c.listen.servers = {"a:1"};
             c.archive.path = "db";
             c.archive.station = "dish 2";
         }},
        {{"--forward", "--station-callsign", "X1", "--station-lat", "-90", "--station-lon", "180", "--norad-id", "12345",
          "--forward-url", "http://127.0.0.1:9/", "--forward-queue", "q", "--listen", "h:1"},
         [](CommandLine& c) {
             // --forward sets both the forward flag and anyGiven.
             c.forward.forward = c.forward.anyGiven = true;
             c.forward.callsign = "X1";
             // -90 and 180 are accepted: range ends pass.
             c.forward.latitude = -90;
             c.forward.longitude = 180;
             c.forward.noradId = 12345;
             c.forward.url = "http://127.0.0.1:9/";
             c.forward.queue = "q";
             c.listening = true;
             c.listen.servers = {"h:1"};
         }},
        // A dry run is forwarding too; a file's frames need --forward-files.
        {{"--forward-dry-run", "d.txt", "--forward-files", "f"},
         [](CommandLine& c) {
             // --forward-dry-run takes a file name and counts as given forwarding, though forward
             // itself stays false.
             c.forward.dryRun = "d.txt";
             c.forward.files = c.forward.anyGiven = true;
             c.files = {"f"};
         }},
        // --help and --version answer where they stand, before later mistakes.
        {{"--help", "--bogus"}, [](CommandLine& c) { c.action = A::Help; }},
        {{"-h"}, [](CommandLine& c) { c.action = A::Help; }},
        {{"--csv", "f", "--version", "--record", "0"},
         [](CommandLine& c) {
             // Options before --version keep their effect; the --record 0 after it is never
             // checked, so record stays at its default.
             c.action = A::Version;
             c.csv = true;
             c.files = {"f"};
         }},
        {{"--limits-template"},
         [](CommandLine& c) {
             // The template sets both the action and printTemplate.
             c.action = A::LimitsTemplate;
             c.limits.printTemplate = true;
         }},
        // The template answers before the archive's rules are looked at.
        {{"--limits-template", "--from", "2024-01-01"},
         [](CommandLine& c) {
             c.action = A::LimitsTemplate;
             c.limits.printTemplate = true;
             // --from is parsed and kept, but the rule that it goes with --archive is never
             // applied.
             c.archive.from = "2024-01-01";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        // Starts from a default command line for each case so the lambda's edits are the only
        // differences.
        CommandLine want;
        c.want(want);
        expectSame(parse(c.args), want);
    }
}

// Each case must end as a UsageError with this exact reason; the order of cases follows the order
// of the rules.
TEST(CliCommandLine, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{}, "no FILE given"},
        {{"--log", "--csv"}, "no FILE given"},
        {{"--bogus", "f"}, "unknown option --bogus"},
        {{"-x", "f"}, "unknown option -x"},
        // The first mistake in the order of the arguments is the one given.
        {{"--bogus", "--record", "0", "f"}, "unknown option --bogus"},
        {{"--record", "0", "--bogus", "f"}, "--record takes a number from 1 to 1000, not \"0\""},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"f", "--record"}, "--record needs a number"},
        {{"--record=1001", "f"}, "--record takes a number from 1 to 1000, not \"1001\""},
        {{"--record", "2x", "f"}, "--record takes a number from 1 to 1000, not \"2x\""},
        {{"--record=", "f"}, "--record takes a number from 1 to 1000, not \"\""},
        {{"--format"}, "--format needs kiss, text, satnogs-csv, satnogs-json or auto"},
        {{"--format", "csv", "f"}, "--format takes kiss, text, satnogs-csv, satnogs-json or auto, not \"csv\""},
        {{"--format=satnogs-folder", "f"},
         "--format takes kiss, text, satnogs-csv, satnogs-json or auto, not \"satnogs-folder\""},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "h:1", "--capture", ""}, "--capture needs a file name"},
        {{"--listen", "h:1", "--frames", "2.5"}, "--frames takes a whole number above 0, not \"2.5\""},
        {{"--listen", "h:1", "--frames", "1e10"}, "--frames takes a whole number above 0, not \"1e10\""},
        {{"--listen", "h:1", "--seconds", "0"}, "--seconds takes a number above 0, not \"0\""},
        {{"--listen", "h:1", "--seconds", "nan"}, "--seconds takes a number above 0, not \"nan\""},
        // The rules for options together, in their order.
        {{"--listen", "h:1", "--text", "f"}, "--listen reads no FILE"},
        {{"--frames", "3", "f"}, "--capture, --frames and --seconds go with --listen"},
        {{"--capture", "c.kss", "--archive", "db"}, "--capture, --frames and --seconds go with --listen"},
        {{"--listen", "h:1", "--text"}, "--listen reads KISS frames: --text does not apply"},
        {{"--listen", "h:1", "--format", "satnogs-csv"}, "--listen reads KISS frames: --format applies to files only"},
        {{"--limits-template", "f"}, "--limits-template reads no FILE"},
        {{"--limits-template", "--archive", "db"}, "--limits-template reads no FILE"},
        {{"--limits"}, "--limits needs a limits file"},
        {{"--limits=", "f"}, "--limits needs a limits file"},
        {{"--archive"}, "--archive needs a value"},
        {{"--out=", "f"}, "--out needs a value"},
        {{"--archive", "db", "--from", "2024-13-01"},
         "--from takes a UTC time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\", not \"2024-13-01\""},
        {{"--from", "2024-01-01", "f"}, "--from, --to and --out go with --archive"},
        {{"--archive", "db", "--listen", "h:1", "--out", "s"}, "--from, --to and --out read an archive: not with --listen"},
        {{"--archive", "db", "--to", "2024-01-01", "f"}, "--from, --to and --out read an archive: no FILE with them"},
        {{"--archive", "db", "--tlm"}, "--out STEM is needed to write --csv or --tlm from an archive"},
        {{"--archive", "db", "--from", "2024-02-01", "--to", "2024-01-31 23:59:59"}, "--from is after --to"},
        {{"--station", "roof", "f"}, "--station goes with --archive"},
        {{"--archive", "db", "--station", "roof"}, "--station names the station receiving: with FILEs or --listen"},
        {{"--archive", "db", "--station", "", "f"}, "--station needs a value"},
        {{"--station-lat"}, "--station-lat needs a value"},
        {{"--forward", "--station-lat", "91", "--listen", "h:1"},
         "--station-lat takes degrees from -90 to 90 (north positive), not \"91\""},
        {{"--forward", "--norad-id", "0", "--listen", "h:1"}, "--norad-id takes a NORAD catalogue number, not \"0\""},
        {{"--forward", "--forward-url", "", "--listen", "h:1"}, "--forward-url takes a URL, not \"\""},
        {{"--norad-id", "5", "f"},
         "--station-*, --norad-id, --forward-url, --forward-files and --forward-queue go with --forward"},
        {{"--forward", "--archive", "db"},
         "--forward sends the frames of --listen HOST:PORT (or of FILEs with --forward-files)"},
        {{"--forward", "f"}, "--forward sends live frames only: --forward-files sends the frames of FILEs too"},
        // The archive's rules come before "no FILE" and forwarding's.
        {{"--out", "s", "--forward"}, "--from, --to and --out go with --archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        const CommandLine got = parse(c.args);
        // A usage error must also set the action, not only the text.
        EXPECT_EQ(got.action, CommandLine::Action::UsageError);
        // The whole reason must match, so a change of wording anywhere breaks the case.
        EXPECT_EQ(got.usageError, c.why);
    }
}

}  // namespace
}  // namespace orvek::cli
