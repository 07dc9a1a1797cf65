/*
 * Exercises the pairing rules of the security store: a four-digit code earns a phone a key, the
 * key later proves the phone again, and either one makes its address trusted. Most tests share a
 * fixture that gives each a store of its own in a temporary folder and a clock that the test moves
 * by hand. Wrong codes are counted per address and overall, so the tests choose peer addresses
 * with care to reach one limit without the other. The random source, the hash and the clock are
 * replaced through process-wide hooks, which have to be put back afterwards. The last tests check
 * how evenly codes are drawn and run the store from several threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <regex>
#include <thread>

#include "pairing/pair_request.h"
#include "pairing/security_store.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/sha256.h"
#include "support/scoped_fault.h"
#include "support/temp_folder.h"

namespace {

using testing::HasSubstr;

// The expected bodies are compared whole, so a change of wording in the store must be repeated
// here.
const char kWrong[] = "{\"ok\":false,\"error\":\"code\",\"message\":\"Wrong pairing code.\"}";
const char kWait[] =
    "{\"ok\":false,\"error\":\"wait\",\"message\":\"Too many wrong codes. Wait a minute and try "
    "again.\"}";
const char kPaused[] =
    "{\"ok\":false,\"error\":\"paused\",\"message\":\"Pairing is paused after too many wrong "
    "codes. Click New code in the Lumivane panel.\"}";
const char kKeyNotFound[] =
    "{\"ok\":false,\"error\":\"key\",\"message\":\"This phone was forgotten. Enter the pairing "
    "code.\"}";
const char kKeyAccepted[] = "{\"ok\":true}";

// The folder and the APPDATA setting are declared before the store, so they exist when SetUp
// creates it and outlive it on destruction. A store created before APPDATA was redirected would
// not be confined to the test's folder.
class PairingTest : public testing::Test {
  protected:
    void SetUp() override {
        lmv_platform::overrideClockForTesting(1.7e9, 1000);
        store = std::make_unique<SecurityStore>();
    }
    // Runs even after a failed ASSERT, so a replaced clock or random source cannot leak into the
    // next test.
    void TearDown() override {
        lmv_platform::restoreRealClock();
        lmv_platform::setRandomSourceForTesting(nullptr);
    }

    // A code that is surely not the current one.
    std::string wrongCode() const { return store->currentCode() == "0000" ? "1111" : "0000"; }

    // Passes an empty key, which leaves the decision to the code.
    PairResult pairWithCode(const std::string& peer, const std::string& code,
                            const std::string& name = "Pixel") {
        return store->pair(peer, code, "", name);
    }

    // Pairs with the current code and cuts the 32 hex digits out of the response. The status check
    // is an EXPECT because GoogleTest's ASSERT macros need a function that returns void.
    std::string pairedKey(const std::string& peer, const std::string& name = "Pixel") {
        PairResult r = pairWithCode(peer, store->currentCode(), name);
        EXPECT_EQ(r.status, 200) << r.body;
        std::string prefix = "{\"ok\":true,\"key\":\"";
        return r.body.substr(prefix.size(), 32);
    }

    lmv_test::TempFolder temp;
    lmv_test::ScopedEnvironment appData{"APPDATA", temp.path().c_str()};
    std::unique_ptr<SecurityStore> store;
};

TEST_F(PairingTest, TheRightCodeGivesAKeyThatLaterAuthorizesTheAddress) {
    lmv_platform::LogCapture log;
    PairResult r = pairWithCode("192.168.1.20", store->currentCode());
    EXPECT_EQ(r.status, 200);
    // std::regex: GoogleTest's own matcher has no character classes on Windows.
    EXPECT_TRUE(std::regex_match(r.body, std::regex(R"(\{"ok":true,"key":"[0-9a-f]{32}"\})")))
        << r.body;
    EXPECT_TRUE(store->isAddressTrusted("192.168.1.20"));
    EXPECT_TRUE(log.contains("[LMV Pair] Pixel paired (192.168.1.20)"));
    // The key starts after the 18 characters of {"ok":true,"key":" in the body.
    std::string key = r.body.substr(18, 32);
    // The file holds the key's hash; the key itself appears neither there nor in the log, so the
    // phone has the only copy.
    EXPECT_THAT(lmv_test::readFile(store->filePath()), HasSubstr(hashPairingKey(key)));
    EXPECT_THAT(lmv_test::readFile(store->filePath()), testing::Not(HasSubstr(key)));
    for (const auto& line : log.lines()) EXPECT_THAT(line, testing::Not(HasSubstr(key)));

    // A server start forgets trusted addresses but not keys, so the phone gets back in with its
    // key and an empty code.
    store->resetForServerStart();
    EXPECT_FALSE(store->isAddressTrusted("192.168.1.20"));
    PairResult again = store->pair("192.168.1.20", "", key, "Another name");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, kKeyAccepted);
    EXPECT_TRUE(store->isAddressTrusted("192.168.1.20"));
}

TEST_F(PairingTest, FiveWrongCodesMakeThatAddressWaitButNotOthers) {
    std::string code = store->currentCode();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pairWithCode("10.0.0.5", wrongCode()).body, kWrong);
    // Even the right code is refused while the address waits. The clock stands still, so the wait
    // cannot run out in the middle of the test.
    PairResult waited = pairWithCode("10.0.0.5", code);
    EXPECT_EQ(waited.status, 429);
    EXPECT_EQ(waited.body, kWait);
    EXPECT_FALSE(store->isAddressTrusted("10.0.0.5"));

    // Five wrong codes are too few to rotate the code, so the one read at the start still works
    // from another address.
    PairResult other = pairWithCode("10.0.0.6", code);
    EXPECT_EQ(other.status, 200) << other.body;

    lmv_platform::advanceClockForTesting(60);
    EXPECT_EQ(pairWithCode("10.0.0.5", code).status, 200) << "a minute later it may try again";
}

TEST_F(PairingTest, WrongCodesRotateTheCodeAndFinallyPause) {
    // Spread over addresses so the per-address limit never applies.
    auto wrongFrom = [&](int n) {
        // Asks for a wrong code on each call, since the current one changes along the way. For the
        // 30 values of n used here, each attempt has its own address.
        return pairWithCode("10.0.1." + std::to_string(n % 200), wrongCode());
    };
    std::string first = store->currentCode();
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(wrongFrom(i).status, 403);
    EXPECT_EQ(store->currentCode(), first);
    // The tenth wrong code overall draws a new one, yet the answer looks like the others and does
    // not tell the sender that anything changed.
    PairResult tenth = wrongFrom(10);
    EXPECT_EQ(tenth.status, 403);
    EXPECT_EQ(tenth.body, kWrong);
    if (store->currentCode() == first) {
        // One chance in 10000 that the new draw repeats the code; a fresh start redraws it.
        GTEST_SKIP() << "the rotation drew the same code";
    }
    // Trying the old code is itself the eleventh wrong attempt, which is why the loop below starts
    // at 12.
    EXPECT_EQ(pairWithCode("10.0.2.1", first).body, kWrong) << "the old code no longer works";

    std::string key = pairedKey("10.0.3.1");
    // The successful pairing just before does not reset the overall count. The thirtieth attempt
    // is still answered as a wrong code; the pause shows from the next request on.
    for (int i = 12; i <= 30; ++i) EXPECT_EQ(wrongFrom(i).body, kWrong) << i;
    EXPECT_TRUE(store->isPaused());
    PairResult paused = pairWithCode("10.0.2.2", store->currentCode());
    EXPECT_EQ(paused.status, 429);
    EXPECT_EQ(paused.body, kPaused);
    EXPECT_EQ(store->pair("10.0.3.1", "", key, "").status, 200) << "keys work while paused";

    store->renewCode();
    EXPECT_FALSE(store->isPaused());
    EXPECT_EQ(pairWithCode("10.0.2.2", store->currentCode()).status, 200);
}

// When a key is present the code is not consulted at all. A known key works from an address it was
// not issued to and beside a wrong code, while an unknown key fails even beside the right one.
TEST_F(PairingTest, AKeyDecidesAloneEvenWithAWrongCode) {
    std::string key = pairedKey("10.0.0.7");
    PairResult r = store->pair("10.0.0.8", wrongCode(), key, "x");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kKeyAccepted);
    PairResult unknown = store->pair("10.0.0.9", store->currentCode(), std::string(32, 'f'), "");
    EXPECT_EQ(unknown.status, 403);
    EXPECT_EQ(unknown.body, kKeyNotFound);
    EXPECT_FALSE(store->isAddressTrusted("10.0.0.9"));
}

// Forgetting acts on both levels, the trusted addresses in memory and the key hashes on disk.
// Otherwise a phone could return with its old key.
TEST_F(PairingTest, ForgettingInvalidatesEveryKeyAndEmptiesTheFile) {
    std::string key = pairedKey("10.0.0.7");
    store->forgetAllPhones();
    EXPECT_FALSE(store->isAddressTrusted("10.0.0.7"));
    EXPECT_EQ(store->pair("10.0.0.7", "", key, "").body, kKeyNotFound);
    EXPECT_THAT(lmv_test::readFile(store->filePath()), testing::EndsWith(",\"keys\":{}}"));
}

TEST_F(PairingTest, CodeFormsFromTheRequestBody) {
    // The bytes 42, 0, 0, 0 read as a little-endian number are 42, hence the code "0042". The
    // source must be in place before the reset, because that is when the new code is drawn.
    lmv_platform::setRandomSourceForTesting([](void* out, size_t size) {
        std::memset(out, 0, size);
        static_cast<unsigned char*>(out)[0] = 42;
        return true;
    });
    store->resetForServerStart();
    ASSERT_EQ(store->currentCode(), "0042");
    auto tryBody = [&](const char* body) {
        PairRequestFields f = readPairRequest(body);
        return store->pair("10.0.0.1", f.code, f.key, f.deviceName).status;
    };
    EXPECT_EQ(tryBody("{\"code\":\"0043\"}"), 403);
    // A string code has to match digit for digit: "042" is not padded the way the number 42.9 is.
    // The three refusals stay below the five that would make this address wait.
    EXPECT_EQ(tryBody("{\"code\":\"042\"}"), 403);
    EXPECT_EQ(tryBody("{\"code\":\"00042\"}"), 403);
    EXPECT_EQ(tryBody("{\"code\":42.9}"), 200) << "a number is truncated and zero-padded";
    EXPECT_EQ(tryBody("{\"code\":\" \\t0042\\n\"}"), 200) << "string codes are trimmed";
}

// Each of these bodies yields empty fields, and with no key the empty code is judged like any
// other. Such requests therefore use up attempts; a fifth one would make the address wait.
TEST_F(PairingTest, EmptyOrBrokenBodiesCountAsWrongCodes) {
    for (const char* body : {"", "not json", "[\"0042\"]", "{\"code\":true}"}) {
        PairRequestFields f = readPairRequest(body);
        EXPECT_EQ(store->pair("10.0.0.1", f.code, f.key, f.deviceName).body, kWrong) << body;
    }
    EXPECT_EQ(pairWithCode("10.0.0.1", store->currentCode()).status, 200)
        << "four wrong codes leave one more try";
}

TEST_F(PairingTest, DeviceNamesAreDefaultedAndCut) {
    pairedKey("10.0.0.1", "");
    pairedKey("10.0.0.2", std::string(70, 'n'));
    EXPECT_THAT(store->pairedDeviceNames(),
                testing::UnorderedElementsAre("Phone", std::string(64, 'n')));
}

// Covers failures on the server's side: without random bytes or a hash no key can be issued, so
// the answer is 500, nothing is stored and the address is not trusted.
TEST_F(PairingTest, NoKeyCanBeMadeIsAClearErrorThatCountsForNothing) {
    std::string code = store->currentCode();
    {
        auto failing = lmv_test::randomSource();
        // Six rounds, one more than the five wrong codes that trigger a wait, so the success after
        // the block proves that they were not counted.
        for (int i = 0; i < 6; ++i) {
            PairResult r = pairWithCode("10.0.0.1", code);
            EXPECT_EQ(r.status, 500);
            EXPECT_THAT(r.body, testing::StartsWith("{\"ok\":false,\"error\":\"internal\""));
        }
    }
    EXPECT_FALSE(store->isAddressTrusted("10.0.0.1"));
    EXPECT_TRUE(store->pairedDeviceNames().empty());
    EXPECT_EQ(pairWithCode("10.0.0.1", code).status, 200) << "failures were not wrong codes";

    lmv_platform::setSha256FailsForTesting(true);
    PairResult unhashable = pairWithCode("10.0.0.2", code);
    PairResult keyUnhashable = store->pair("10.0.0.3", "", std::string(32, 'a'), "");
    // Hashing is switched back on before the results are checked. A key that cannot be hashed is
    // answered like an unknown one, and the only device stored is the one paired earlier.
    lmv_platform::setSha256FailsForTesting(false);
    EXPECT_EQ(unhashable.status, 500);
    EXPECT_EQ(keyUnhashable.body, kKeyNotFound);
    EXPECT_EQ(store->pairedDeviceNames().size(), 1u);
}

// Any address in 127.x.x.x counts, also in its IPv6-mapped form, as do ::1 and the exact
// lower-case name "localhost". A bare "127" and an empty peer do not.
TEST_F(PairingTest, TrustCoversLoopbackWithoutPairing) {
    for (const char* peer : {"::1", "127.0.0.1", "127.0.0.5", "::ffff:127.0.0.1", "localhost"})
        EXPECT_TRUE(store->isAddressTrusted(peer)) << peer;
    for (const char* peer : {"128.0.0.1", "10.0.0.1", "::2", "", "127", "Localhost"})
        EXPECT_FALSE(store->isAddressTrusted(peer)) << peer;
}

TEST_F(PairingTest, StatusJson) {
    // Device names come in key-hash order, each name once.
    std::filesystem::create_directories(temp / "Lumivane");
    lmv_test::writeFile(temp / "Lumivane" / "security.json",
                        "{\"hostId\":\"0123456789abcdef\",\"keys\":{\"" + std::string(64, 'a') +
                            "\":\"Pixel \\\"7\\\"\",\"" + std::string(64, 'b') +
                            "\":\"Galaxy\",\"" + std::string(64, 'c') + "\":\"Pixel \\\"7\\\"\"}}");
    // The fixture's store was created before this file existed, so a new one is needed to read it.
    store = std::make_unique<SecurityStore>();
    std::string code = store->currentCode();
    // With the server not running, the code is reported as empty although the store has one.
    EXPECT_EQ(store->statusJson(false, false),
              "{\"running\":false,\"code\":\"\",\"paused\":false,\"devices\":[\"Pixel "
              "\\\"7\\\"\",\"Galaxy\"],\"waiting\":false}");
    store->noteRefusedRequest();
    EXPECT_EQ(store->statusJson(true, false),
              "{\"running\":true,\"code\":\"" + code +
                  "\",\"paused\":false,\"devices\":[\"Pixel \\\"7\\\"\",\"Galaxy\"],"
                  "\"waiting\":true}");
    // A true second argument, or a stopped server, hides the waiting flag in the report only; the
    // store still remembers the refused request.
    EXPECT_THAT(store->statusJson(true, true), testing::EndsWith("\"waiting\":false}"));
    EXPECT_THAT(store->statusJson(false, false), testing::EndsWith("\"waiting\":false}"));
    EXPECT_TRUE(store->isPhoneWaiting());
    // The flag lasts less than 30 seconds: it is still set at 29 and gone at exactly 30.
    lmv_platform::advanceClockForTesting(29);
    EXPECT_TRUE(store->isPhoneWaiting());
    lmv_platform::advanceClockForTesting(1);
    EXPECT_FALSE(store->isPhoneWaiting());
    EXPECT_THAT(store->statusJson(true, false), testing::EndsWith("\"waiting\":false}"));
}

TEST_F(PairingTest, ServerStartResetsTheRunButKeepsKeys) {
    std::string key = pairedKey("10.0.0.1");
    for (int i = 0; i < 5; ++i) pairWithCode("10.0.0.2", wrongCode());
    store->noteRefusedRequest();
    store->resetForServerStart();
    EXPECT_FALSE(store->isAddressTrusted("10.0.0.1"));
    EXPECT_FALSE(store->isPhoneWaiting());
    // This address had used up its five tries and no time has passed, so only the reset can have
    // ended its wait.
    EXPECT_EQ(pairWithCode("10.0.0.2", store->currentCode()).status, 200);
    EXPECT_EQ(store->pair("10.0.0.1", "", key, "").status, 200);
}

// A seeded generator, so the distribution check is the same on every run.
std::mt19937 seeded(20261216);
bool seededSource(void* out, size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    // Takes the top byte of each generated number. The generator keeps its state between calls, so
    // successive draws differ.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seeded() >> 24);
    return true;
}

// A chi-square test over a million draws, about 100 for each code. The sum adds up the squared
// distance from that expectation, and the limit works out at roughly 11130.
TEST(PairingCode, DrawsAllTenThousandCodesEvenly) {
    lmv_platform::setRandomSourceForTesting(seededSource);
    constexpr int kDraws = 1000000;
    std::vector<int> counts(10000);
    for (int i = 0; i < kDraws; ++i) {
        std::string code = makePairingCode();
        ASSERT_EQ(code.size(), 4u);
        ++counts[std::stoi(code)];
    }
    lmv_platform::setRandomSourceForTesting(nullptr);
    double expected = kDraws / 10000.0, chiSquare = 0;
    for (int c : counts) chiSquare += (c - expected) * (c - expected) / expected;
    // 9999 degrees of freedom: mean 9999, standard deviation about 141. A modulo bias or a
    // stuck digit lands far beyond this generous bound.
    EXPECT_LT(chiSquare, 9999 + 8 * 141.4);
    // With 100 hits expected for each code, one that never came up would mean it cannot be drawn.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 0);
}

// The 2^32 possible numbers hold 429496 full blocks of 10000, ending at 4294959999. The 7296
// numbers above that would favour the low codes if they were reduced as well, so they are drawn
// again.
TEST(PairingCode, RedrawsNumbersAboveTheLastFullBlock) {
    // Static because the lambda has no captures but must count its calls. It is set to zero
    // separately so that a repeated run in the same process starts afresh.
    static int call = 0;
    call = 0;
    lmv_platform::setRandomSourceForTesting([](void* out, size_t size) {
        // First 4294967295 (rejected), then 4294959999 (accepted: ...9999).
        uint32_t value = call++ == 0 ? 0xFFFFFFFFu : 4294959999u;
        std::memcpy(out, &value, size);
        return true;
    });
    std::string code = makePairingCode();
    lmv_platform::setRandomSourceForTesting(nullptr);
    EXPECT_EQ(code, "9999");
    EXPECT_EQ(call, 2);
}

TEST_F(PairingTest, ConcurrentPairingTrustAndStatus) {
    // Run under ThreadSanitizer: pairing, trust tests, status reads and code renewals at once.
    // Whatever interleaving happens, every address that was told "paired" stays trusted.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Sized before any thread starts, and each thread appends only to its own inner list, so the
    // lists need no lock.
    std::vector<std::vector<std::string>> pairedPeers(4);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value; a reference would follow the loop variable as it
        // changes.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) {
                std::string peer = "10.1." + std::to_string(t) + "." + std::to_string(i);
                // Every seventh attempt is wrong on purpose, eight per thread. The code can also
                // be renewed between reading and using it, so a refusal is no failure and only a
                // 200 is recorded. Each attempt has its own address, which keeps the per-address
                // wait out of play.
                std::string code = i % 7 == 0 ? "x" : store->currentCode();
                if (store->pair(peer, code, "", "T" + std::to_string(t)).status == 200)
                    pairedPeers[t].push_back(peer);
                store->isAddressTrusted(peer);
                store->statusJson(true, false);
                store->noteRefusedRequest();
                store->pairedDeviceNames();
            }
        });
    }
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            store->renewCode();
            store->hostId();
            store->isPhoneWaiting();
        }
    });
    // The threads spin until this is set, so they begin together and overlap as much as possible.
    go = true;
    // The lists are read only after all threads have ended.
    for (auto& t : threads) t.join();
    for (const auto& peers : pairedPeers)
        for (const auto& peer : peers) EXPECT_TRUE(store->isAddressTrusted(peer)) << peer;
}

}  // namespace
