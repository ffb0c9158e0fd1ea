// The archive file as the queue of a shared archive: every frame is sent on
// once, in pieces, how far it got is kept in the file, and a sender started
// again sends only what came since.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/shared_sender.h"
#include "archive/sqlite_archive.h"
#include "temp_dir.h"

namespace {

using orvek::archive::Archive;
using orvek::archive::FrameToStore;
using orvek::archive::SharedArchiveSender;
using orvek::archive::SharedSendingOptions;
using orvek::archive::SharedSendingStatus;

// n frames of type 5, a minute apart from fromMs, each with bytes of its own.
void addFrames(const std::string& location, int first, int n, const std::string& source) {
    std::string error;
    auto archive = Archive::open(location, Archive::Mode::ReadWrite, error);
    ASSERT_TRUE(archive) << error;
    auto writer = archive->makeWriter();
    for (int i = first; i < first + n; ++i) {
        FrameToStore f;
        f.timeMs = 1'770'000'000'000LL + 61'000LL * i;
        f.type = 5;
        f.bytes.assign(40, static_cast<std::uint8_t>(i));
        f.bytes[0] = static_cast<std::uint8_t>(i >> 8);
        f.source = source;
        writer->storeFrame(f);
    }
    ASSERT_TRUE(writer->commit()) << writer->error();
}

std::int64_t framesIn(const std::string& location) {
    std::string error;
    auto archive = Archive::open(location, Archive::Mode::ReadOnly, error);
    if (!archive) return -1;
    std::array<std::int64_t, orvek::kTypeCount + 1> counts{};
    if (!archive->countFrames({}, counts, error)) return -1;
    std::int64_t n = 0;
    for (auto c : counts) n += c;
    return n;
}

TEST(SharedSender, SendsEveryFrameOnceInPiecesAndOnlyNewOnesAfterARestart) {
    orvek::test::TempDir dir;
    const std::string file = (dir.path() / "queue.sqlite").string();
    const std::string shared = (dir.path() / "shared.sqlite").string();
    addFrames(file, 0, 2500, "pass1.kss");

    SharedSendingOptions options;
    options.filePath = file;
    options.sharedLocation = shared;
    options.station = "station-a";
    options.pieceFrames = 1000;
    std::vector<SharedSendingStatus> seen;
    std::mutex seenMutex;
    {
        SharedArchiveSender sender(options, [&](const SharedSendingStatus& s) {
            std::lock_guard lock(seenMutex);
            seen.push_back(s);
        });
        ASSERT_TRUE(sender.waitUntilSent(20000));
        EXPECT_EQ(framesIn(shared), 2500);
        const SharedSendingStatus s = sender.status();
        EXPECT_EQ(s.state, SharedSendingStatus::State::UpToDate);
        EXPECT_EQ(s.waiting, 0);
        EXPECT_EQ(s.sent, 2500);
    }
    {
        std::lock_guard lock(seenMutex);
        // Three pieces: 1500 to send after the first, 500 after the second, none after the last.
        std::vector<std::int64_t> waitingWhileSending;
        for (const auto& s : seen)
            if (s.state == SharedSendingStatus::State::Sending) waitingWhileSending.push_back(s.waiting);
        EXPECT_EQ(waitingWhileSending, (std::vector<std::int64_t>{1500, 500, 0}));
    }

    // Started again: nothing is sent twice; what came since is sent.
    addFrames(file, 2500, 30, "pass2.kss");
    SharedArchiveSender again(options, nullptr);
    ASSERT_TRUE(again.waitUntilSent(20000));
    EXPECT_EQ(again.status().sent, 30);
    EXPECT_EQ(framesIn(shared), 2530);
    addFrames(file, 2530, 5, "pass3.kss");
    again.lookNow();
    ASSERT_TRUE(again.waitUntilSent(20000));
    EXPECT_EQ(again.status().sent, 35);
    EXPECT_EQ(framesIn(shared), 2535);
}

TEST(SharedSender, AnUnreachableArchiveIsPausedWithWhyAndTheFramesWaiting) {
    orvek::test::TempDir dir;
    const std::string file = (dir.path() / "queue.sqlite").string();
    addFrames(file, 0, 12, "pass1.kss");
    SharedSendingOptions options;
    options.filePath = file;
    // A file that cannot be made stands for a server that cannot be reached.
    options.sharedLocation = (dir.path() / "no-such-folder" / "shared.sqlite").string();
    options.firstRetryMs = 50;
    options.longestRetryMs = 200;
    SharedArchiveSender sender(options, nullptr);
    EXPECT_FALSE(sender.waitUntilSent(300));
    const SharedSendingStatus s = sender.status();
    EXPECT_EQ(s.state, SharedSendingStatus::State::Paused);
    EXPECT_EQ(s.waiting, 12);
    EXPECT_FALSE(s.why.empty());
    EXPECT_LE(s.retryInMs, 200);
    const std::string text = orvek::archive::sharedSendingText(s, sender.location());
    EXPECT_NE(text.find("is paused ("), std::string::npos) << text;
    EXPECT_NE(text.find("12 frames wait"), std::string::npos) << text;

    // The place becomes reachable: the frames waiting go.
    std::filesystem::create_directories(dir.path() / "no-such-folder");
    ASSERT_TRUE(sender.waitUntilSent(20000));
    EXPECT_EQ(framesIn(options.sharedLocation), 12);
}

}  // namespace
