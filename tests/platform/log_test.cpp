/*
 * Writes through the logging functions and reads the lines back from a LogCapture made at the
 * start of each test. Together the tests fix what one call may produce: a single line, cut to its
 * logger's buffer, with control bytes turned into visible escapes, and none lost when threads
 * write at once.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Log, EachMessageIsOneCapturedLine) {
    lmv_platform::LogCapture capture;
    logLine("[LMV] port %d", 8254);
    logPairLine("[LMV Pair] %s paired (%s)", "Pixel", "10.0.0.2");
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"[LMV] port 8254", "[LMV Pair] Pixel paired (10.0.0.2)"}));
}

TEST(Log, LongTextIsCutToTheLoggersBuffer) {
    lmv_platform::LogCapture capture;
    std::string longText(5000, 'x');
    logLine("%s", longText.c_str());
    logMotionLine("%s", longText.c_str());
    logPanelLine("%s", longText.c_str());
    logUiLine("%s", longText.c_str());
    logPairLine("%s", longText.c_str());
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    // Lines come back in call order, and each limit is one byte below a power of two, which leaves
    // room for the terminator.
    EXPECT_EQ(lines[0].size(), 2047u);
    EXPECT_EQ(lines[1].size(), 1023u);
    EXPECT_EQ(lines[2].size(), 1023u);
    EXPECT_EQ(lines[3].size(), 1023u);
    EXPECT_EQ(lines[4].size(), 511u);
}

TEST(Log, LinesFromManyThreadsAreAllKept) {
    lmv_platform::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) logLine("[LMV] thread %d line %d", t, i);
        });
    // The writers must have finished before the lines are counted: 4 threads of 100 make 400.
    for (auto& t : threads) t.join();
    EXPECT_EQ(capture.lines().size(), 400u);
    EXPECT_EQ(capture.count("thread 3 line"), 100u);
}

TEST(Log, ControlBytesFromOutsideCannotForgeOrHideLines) {
    lmv_platform::LogCapture log;
    // Written raw, the CR LF would start a second, believable line, and ESC [2K would erase a line
    // on a terminal.
    std::string request = "GET /info\r\n[LMV Pair] Evil paired\x1b[2K\x7f\tend";
    logLine("[LMV HTTP] Incoming: %s", request.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[LMV HTTP] Incoming: GET /info\\r\\n[LMV Pair] Evil paired\\x1B[2K\\x7F\\tend");
}

TEST(Log, AnEscapedLineIsCutAtTheBufferNeverInsideAnEscape) {
    lmv_platform::LogCapture log;
    std::string many(600, '\n');
    logPairLine("%s", many.c_str());  // 512-byte buffer: 511 bytes of text at most
    ASSERT_EQ(log.lines().size(), 1u);
    // Each newline becomes two bytes, so 255 whole escapes fill 510 and the odd byte stays unused.
    EXPECT_EQ(log.lines()[0].size(), 510u);
    EXPECT_TRUE(log.lines()[0].ends_with("\\n"));
}

}  // namespace
