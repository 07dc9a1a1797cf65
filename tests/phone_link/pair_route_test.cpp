// POST /pair as the server schedules it: how many may be under way, and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pairing/pair_request.h"
#include "phone_link/server_fixture.h"

namespace {

using lmv_test::eventually;
using lmv_test::ServerTest;

using PairRouteTest = ServerTest;

// The declared length is a separate argument so that a caller can promise more than it sends: "{"
// with 500 leaves the server waiting for 499 bytes. The honest callers pass 15, which is 9
// characters before the code, 4 of code and 2 after it, so a code of another length would need
// another number.
std::string pairRequest(const std::string& body, size_t declaredLength) {
    return "POST /pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(declaredLength) + "\r\n\r\n" + body;
}

TEST_F(PairRouteTest, PairingRequestsPastTheLimitGetTheWaitAnswerAtOnce) {
    // Two dripping pairing requests from one address hold its share of pairing work.
    std::vector<int> holding;
    for (int i = 0; i < 2; ++i) {
        int fd = lmv_test::connectTo(port);
        ASSERT_TRUE(lmv_test::sendText(fd, pairRequest("{", 500)));
        holding.push_back(fd);
    }
    // Both workers must be counted before the next request goes out, or that request could arrive
    // while a slot is still free.
    ASSERT_TRUE(eventually([&] { return server.liveWorkerCount() == 2; }));
    std::string expected = framePairResponse(pairingBusyResult());
    EXPECT_EQ(ask(pairRequest("{\"code\":\"0000\"}", 15)), expected);

    // Another address still has its own share.
    std::string code = SecurityStore::instance().currentCode();
    std::string fromOther =
        lmv_test::exchange(port, pairRequest("{\"code\":\"" + code + "\"}", 15), "::1");
    EXPECT_NE(fromOther.find("{\"ok\":true,\"key\":\""), std::string::npos) << fromOther;

    for (int fd : holding) lmv_test::closeFd(fd);
    ASSERT_TRUE(eventually([&] { return server.liveWorkerCount() == 0; }));
    // The code already paired the other address above, so this also relies on a successful pairing
    // not using it up.
    std::string answer = ask(pairRequest("{\"code\":\"" + code + "\"}", 15));
    EXPECT_NE(answer.find("{\"ok\":true,\"key\":\""), std::string::npos)
        << "the slots come back: " << answer;
}

// Atomic because the listener sets it on a server thread while the test thread polls it.
std::atomic<bool> keyStored{false};

void holdAfterStoringAKey(const std::string&, const std::string&, bool) {
    keyStored = true;
    // Give stop() time to begin while this answer is still unsent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(PairRouteTest, StopLetsAPairingThatStoredAKeySendIt) {
    SecurityStore& store = SecurityStore::instance();
    keyStored = false;
    store.setPairListener(holdAfterStoringAKey);
    int fd = lmv_test::connectTo(port);
    std::string code = store.currentCode();
    ASSERT_TRUE(lmv_test::sendText(fd, pairRequest("{\"code\":\"" + code + "\"}", 15)));
    // Stopping before this point could cut the request before a key exists, which would test
    // nothing.
    ASSERT_TRUE(eventually([] { return keyStored.load(); }));
    server.stop();
    // The store outlives this test, so the listener must not stay behind in it. It goes only after
    // stop() has returned, when the held answer no longer needs it.
    store.setPairListener(nullptr);
    std::string answer;
    lmv_test::readAtLeast(fd, answer, 1 << 16, 2000);
    EXPECT_NE(answer.find("{\"ok\":true,\"key\":\""), std::string::npos)
        << "the phone learns the key it was given: " << answer;
    lmv_test::closeFd(fd);
}

}  // namespace
