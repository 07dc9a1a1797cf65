// The web view runtime's own parts: serving the mapped folder (what belongs to it, the
// answer a file gives, nothing outside it), base64 as the protocol carries bodies, and the
// browser's process with its pipe pair (a program that echoes, one that never ends).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/piped_program.h"
#include "tests/support/temp_folder.h"
#include "tools/webview_runtime/base64.h"
#include "tools/webview_runtime/delivery.h"
#include "tools/webview_runtime/protocol_connection.h"
#include "tools/webview_runtime/virtual_host.h"

namespace {

using lmv_runtime::answerFromFolder;
using lmv_runtime::HostMappings;

TEST(VirtualHost, MapsOnlyHttpsAddressesOfItsHost) {
    // One mapping serves the whole table. The host must match as a whole but in either case, so
    // TOOLS.example is accepted and a longer name that merely begins with tools.example is not.
    // The path comes back without query or fragment, and as / when the address has none.
    HostMappings mappings{{"tools.example", "/srv/ui"}};
    struct Case {
        const char* address;
        const char* path;  // null: not mapped
    } cases[] = {
        {"https://tools.example/index.html", "/index.html"},
        {"https://TOOLS.example/js/a.js?x=1#top", "/js/a.js"},
        {"https://tools.example:443/", "/"},
        {"https://tools.example", "/"},
        {"https://user@tools.example/a", "/a"},
        {"http://tools.example/index.html", nullptr},
        {"https://tools.example.evil.org/index.html", nullptr},
        {"https://other.example/index.html", nullptr},
        {"file:///srv/ui/index.html", nullptr},
        {"about:blank", nullptr},
    };
    for (const Case& c : cases) {
        std::string path;
        const std::string* folder = lmv_runtime::mappedFolder(mappings, c.address, &path);
        if (!c.path) {
            EXPECT_EQ(folder, nullptr) << c.address;
            continue;
        }
        // ASSERT rather than EXPECT, because the next line reads through the pointer.
        ASSERT_NE(folder, nullptr) << c.address;
        EXPECT_EQ(*folder, "/srv/ui");
        EXPECT_EQ(path, c.path) << c.address;
    }
}

TEST(VirtualHost, AnswersFilesOfTheFolderAndNothingElse) {
    lmv_test::TempFolder root;
    std::filesystem::create_directories(root / "ui/js");
    lmv_test::writeFile(root / "ui/index.html", "<!doctype html>");
    lmv_test::writeFile(root / "ui/js/a b.js", "1;");
    // This file lies beside the mapped folder, one level up, so a path that climbs out would find
    // something real. Were it absent, the climbing cases would give 404 for the wrong reason.
    lmv_test::writeFile(root / "secret.txt", "secret");
    std::string folder = (root / "ui").string();
    struct Case {
        const char* path;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
        {"/js/a%20b.js", 200, "text/javascript; charset=utf-8", "1;"},
        {"//index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
        {"/missing.css", 404, "", ""},
        {"/js", 404, "", ""},
        {"/../secret.txt", 404, "", ""},
        {"/js/../../secret.txt", 404, "", ""},
        {"/..%2Fsecret.txt", 404, "", ""},
        {"/%2e%2e/secret.txt", 404, "", ""},
        {"/index.html%00.png", 404, "", ""},
        {"/bad%zzescape", 404, "", ""},
        {"/C:/secret.txt", 404, "", ""},
    };
    for (const Case& c : cases) {
        // Paths are given as they stand in an address, still percent-encoded: a%20b.js must find
        // the file with a space, and ..%2F and %2e%2e must be refused just like their plain forms.
        // A doubled leading slash is served like a single one, while a folder, an encoded zero
        // byte or a broken escape is answered 404 with empty type and body.
        lmv_runtime::FolderAnswer answer = answerFromFolder(folder, c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(answer.contentType, c.type) << c.path;
        EXPECT_EQ(answer.body, c.body) << c.path;
    }
}

TEST(VirtualHost, NamesContentTypesByExtension) {
    EXPECT_EQ(lmv_runtime::contentTypeFor("/a/style.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(lmv_runtime::contentTypeFor("/icon.svg"), "image/svg+xml");
    EXPECT_EQ(lmv_runtime::contentTypeFor("/data.bin"), "application/octet-stream");
    // Only a dot in the last part of the path starts an extension. The one in folder.d does not
    // count, so this falls back to the general type as an unknown extension does.
    EXPECT_EQ(lmv_runtime::contentTypeFor("/folder.d/noextension"), "application/octet-stream");
}

TEST(Base64, RoundTripsEveryLengthAndRejectsBadText) {
    std::string bytes;
    // The string grows by one byte per round, from 0 to 299, so each of the three padding cases
    // comes up many times.
    for (int i = 0; i < 300; ++i) {
        std::string decoded;
        std::string encoded = lmv_runtime::base64Encode(bytes);
        ASSERT_TRUE(lmv_runtime::base64Decode(encoded, &decoded)) << i;
        ASSERT_EQ(decoded, bytes) << i;
        // 37 is odd, so i * 37 runs through all 256 byte values before it repeats: 0, 37, 74 and
        // on, with 7 * 37 = 259 stored as 3. Zero bytes and bytes above 127 are therefore covered.
        bytes.push_back(static_cast<char>(i * 37));
    }
    EXPECT_EQ(lmv_runtime::base64Encode("Man"), "TWFu");
    EXPECT_EQ(lmv_runtime::base64Encode("Ma"), "TWE=");
    EXPECT_EQ(lmv_runtime::base64Encode("M"), "TQ==");
    std::string ignored;
    // The bad texts break one rule or another: a length that is not a multiple of four, a letter
    // after padding, too much padding, a character outside the alphabet, padding at the start, and
    // two padded texts joined together.
    for (const char* bad : {"TWF", "TW=u", "T===", "TWFu!A==", "=AAA", "TQ==TQ=="})
        EXPECT_FALSE(lmv_runtime::base64Decode(bad, &ignored)) << bad;
}

TEST(PipedProgram, CarriesBytesBothWaysOverDescriptorsThreeAndFour) {
    lmv_platform::PipedProgram program;
    std::string problem;
    // The shell copies descriptor 3 to descriptor 4, so the protocol's bytes stay apart from
    // standard input and output.
    ASSERT_TRUE(program.start({"/bin/sh", "-c", "cat <&3 >&4"}, "", &problem)) << problem;
    // The length 12 is given because the text holds zero bytes, at the middle and the end, which
    // must pass through like any others.
    std::string message("hello\0world\0", 12);
    ASSERT_EQ(program.writeSome(message), 12) << "an empty pipe takes a short message whole";
    std::string got;
    char buffer[64];
    // A pipe may hand over a message in pieces, so reads are added up until all 12 bytes are
    // there. A result of 0 would mean the stream had ended, and the ASSERT then stops the loop
    // from running on.
    while (got.size() < message.size()) {
        long n = program.read(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, message);
    // Closing our end ends the echo; its output then ends too.
    program.finish(5000);
    EXPECT_EQ(program.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(program.writeSome("late"), -1) << "a finished program takes nothing";
}

// A program that writes the moment it runs is heard from its first byte, start after start:
// a start must not come back before the program holds its end of the pipes (under Wine the
// pipes are FIFOs that open without waiting, and a read before then is the end of the stream).
TEST(PipedProgram, HearsAProgramThatWritesAtOnce) {
    // The outcome hangs on which side is quicker, so a single start could succeed by luck; fifty
    // make an early return from start likely to show.
    for (int attempt = 0; attempt < 50; ++attempt) {
        lmv_platform::PipedProgram program;
        std::string problem;
        ASSERT_TRUE(program.start({"/bin/sh", "-c", "printf ready >&4"}, "", &problem))
            << "attempt " << attempt << ": " << problem;
        EXPECT_GT(program.id(), 0) << attempt;
        std::string got;
        char buffer[16];
        // The shell may have exited before the first read. What it wrote must still be delivered,
        // and only after those five bytes may the stream end.
        while (got.size() < 5) {
            long n = program.read(buffer, sizeof buffer);
            ASSERT_GT(n, 0) << "attempt " << attempt << " ended after \"" << got << "\"";
            got.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, "ready");
        program.finish(5000);
    }
}

TEST(PipedProgram, EndsAProgramThatIgnoresItsInputByForce) {
    lmv_platform::PipedProgram program;
    std::string problem;
    // sleep never looks at descriptor 3, so closing the pipe does not end it. It would run for ten
    // minutes, far past the five seconds allowed below, so finish has to kill it.
    ASSERT_TRUE(program.start({"/bin/sleep", "600"}, "", &problem)) << problem;
    auto started = std::chrono::steady_clock::now();
    program.finish(200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(program.id(), 0);
}

// A program that reads nothing fills the pipe; the writer is told so and never waits.
TEST(PipedProgram, AWriterIsNeverHeldByAProgramThatDoesNotRead) {
    lmv_platform::PipedProgram program;
    std::string problem;
    ASSERT_TRUE(program.start({"/bin/sleep", "600"}, "", &problem)) << problem;
    const std::string megabyte(1u << 20, 'x');
    long total = 0;
    int full = 0;
    // writeSome reports how many bytes it took, 0 when the pipe is full and -1 once the program is
    // finished. The loop waits for three refusals, and the cap of 64 offers, 64 MiB at most, ends
    // it should the pipe keep taking data.
    for (int i = 0; i < 64 && full < 3; ++i) {
        long taken = program.writeSome(megabyte);
        ASSERT_GE(taken, 0);
        total += taken;
        full += taken == 0;
    }
    EXPECT_EQ(full, 3) << "the pipe filled (" << total << " bytes taken) and said so";
    program.finish(200);
    EXPECT_EQ(program.writeSome("late"), -1);
}

// A browser that stops reading its pipe never holds the thread that sends (the host's main
// thread): sends return at once, and once it has taken nothing for a while it is gone.
TEST(ProtocolConnection, ABrowserThatStopsReadingIsGoneWithoutHoldingTheSender) {
    // This thread is bound before the connection exists, because the callbacks below have to
    // arrive on it.
    lmv_runtime::bindCreatingThread();
    auto connection = std::make_shared<lmv_runtime::ProtocolConnection>();
    std::string problem;
    ASSERT_TRUE(connection->start({"/bin/sleep", "600"}, "", &problem)) << problem;
    bool gone = false;
    // The callbacks change gone and abandoned without a lock. That holds only because they run on
    // this thread, from inside runDeliveries, and not on a thread of the connection.
    connection->onGone([&] { gone = true; });
    int abandoned = 0;
    const std::string large = "{\"data\":\"" + std::string(1u << 20, 'x') + "\"}";
    // Sixteen messages of just over 1 MiB are far more than a pipe holds, so most must wait in a
    // queue inside the connection while send still returns true.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(connection->send("Page.large", large, "", [&](const JsonValue* answer,
                                                                   const std::string&) {
            // A null answer is how a waiting caller learns that no reply will come; each one adds
            // 1 to the count.
            abandoned += answer == nullptr;
        })) << "a send is queued, not waited for (" << i << ")";
    EXPECT_FALSE(gone);
    // The wait polls with a limit of 30 seconds, so a connection that never notices makes the test
    // fail and not hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        lmv_runtime::runDeliveries();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone) << "a browser that reads nothing is taken for gone";
    EXPECT_EQ(abandoned, 16) << "and every answer waited for hears that";
    EXPECT_FALSE(connection->send("Page.late", "{}", "", nullptr));
    // The connection was declared before gone and abandoned and is destroyed after them, so it is
    // shut down here while the variables its callbacks refer to still exist.
    connection->shutdown();
}

TEST(PipedProgram, ReportsAProgramThatCannotStart) {
    lmv_platform::PipedProgram program;
    std::string problem;
    // A missing program must be reported by start itself, with a text in problem, and not only
    // later as a stream that ends at once.
    EXPECT_FALSE(program.start({"/no/such/program"}, "", &problem));
    EXPECT_FALSE(problem.empty());
}

TEST(CaptureProgramOutput, GivesTheOutputOrFailsInTime) {
    std::string out;
    EXPECT_TRUE(lmv_platform::captureProgramOutput({"/bin/echo", "Chromium 1.2"}, 100, 5000, &out));
    EXPECT_EQ(out, "Chromium 1.2\n");
    // Reaching the limit of 4 bytes still counts as success. The string held the earlier output,
    // so the exact match below also shows that it is replaced, not added to.
    EXPECT_TRUE(lmv_platform::captureProgramOutput({"/bin/echo", "0123456789"}, 4, 5000, &out));
    EXPECT_EQ(out, "0123") << "output past the limit is dropped";
    // A program that runs but exits with a failure status gives false, just like one that cannot
    // be started.
    EXPECT_FALSE(lmv_platform::captureProgramOutput({"/bin/false"}, 100, 5000, &out));
    EXPECT_FALSE(lmv_platform::captureProgramOutput({"/no/such/program"}, 100, 5000, &out));
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(lmv_platform::captureProgramOutput({"/bin/sleep", "600"}, 100, 300, &out));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
