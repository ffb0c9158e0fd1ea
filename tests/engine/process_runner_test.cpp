// The tests' process runner (tests/support/process.h): a started program
// that writes more than a pipe holds while the test looks away, one that
// still runs when waited for with a bound or when its runner goes, and a
// body run under a file size limit that tells what it saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "test_support.h"

namespace orvek {
namespace {

TEST(ProcessRunner, OutputIsReadWhileTheTestLooksAway) {
    test::TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < (1u << 20); ++i) bytes += std::to_string(i) + '\n';
    test::writeFile(dir.file("in.txt"), bytes);
    test::RunOptions options;
    options.stdinPath = dir.file("in.txt");
    test::StartedProcess cat({"/bin/cat"}, options);
    const auto ended = cat.wait(20000);  // a pipe left unread would stop cat long before
    ASSERT_TRUE(ended) << "cat still runs";
    EXPECT_EQ(ended->exitCode, 0);
    EXPECT_TRUE(ended->out == bytes) << ended->out.size() << " bytes of " << bytes.size();
    EXPECT_TRUE(cat.takeOut() == bytes);
    EXPECT_EQ(cat.takeOut(), "");
    EXPECT_FALSE(cat.running());
}

TEST(ProcessRunner, ARunningProgramIsWaitedForWithABoundAndEndedBySignal) {
    test::StartedProcess sleeper({"/bin/sleep", "30"});
    EXPECT_FALSE(sleeper.wait(100));
    EXPECT_TRUE(sleeper.running());
    sleeper.kill(SIGTERM);
    const auto ended = sleeper.wait(10000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGTERM);
    EXPECT_EQ(ended->exitCode, -1);
    EXPECT_FALSE(sleeper.running());

    pid_t pid = -1;
    {
        test::StartedProcess left({"/bin/sleep", "30"});
        pid = left.pid();
        ASSERT_TRUE(left.running());
    }
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the program outlived its runner";
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessRunner, TheFileSizeLimitStaysInTheChild) {
    test::TempDir dir;
    const std::string path = dir.file("big");
    const std::string block(10000, 'x');
    const auto writeBlock = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
        const ssize_t n = ::write(fd, block.data(), block.size());
        const std::string said = n < 0 ? std::strerror(errno) : std::to_string(n) + " bytes";
        ::close(fd);
        return said;
    };
    const test::ProcessResult limited = test::outputWithFileSizeLimit(4096, writeBlock);
    EXPECT_EQ(limited.exitCode, 0);
    EXPECT_EQ(limited.out, "4096 bytes");  // a short write first; the next one would fail with EFBIG
    EXPECT_EQ(writeBlock(), "10000 bytes");
    EXPECT_EQ(test::runWithFileSizeLimit(100, [&] { return writeBlock() == "100 bytes" ? 7 : 1; }), 7);
}

}  // namespace
}  // namespace orvek
