// Pairing by code, keys, the per-address and total wrong-code limits, and trust.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "pairing/json.h"
#include "pairing/security_store.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/random.h"

namespace {

constexpr size_t kMaxDeviceNameBytes = 64;
// One address may make this many wrong codes within kAttemptWindowSeconds.
constexpr size_t kMaxRecentWrongCodes = 4 + 1;
constexpr double kAttemptWindowSeconds = 60;
// Every this many wrong codes (all addresses together) replace the code...
constexpr int kWrongCodesPerRotation = 10;
// ...and this many replacements pause pairing by code.
constexpr int kRotationsBeforePause = 3;
// How long after a refusal the panel says a phone is waiting.
constexpr double kWaitingSeconds = 30;
// 429496 * 10000: below it, every code is equally likely.
constexpr uint32_t kCodeDrawLimit = 4294960000u;

const char kKeyAccepted[] = "{\"ok\":true}";
const char kKeyNotFound[] =
    "{\"ok\":false,\"error\":\"key\",\"message\":\"This phone was forgotten. Enter the pairing "
    "code.\"}";
const char kPaused[] =
    "{\"ok\":false,\"error\":\"paused\",\"message\":\"Pairing is paused after too many wrong "
    "codes. Click New code in the Lumivane panel.\"}";
const char kWait[] =
    "{\"ok\":false,\"error\":\"wait\",\"message\":\"Too many wrong codes. Wait a minute and try "
    "again.\"}";
const char kWrongCode[] = "{\"ok\":false,\"error\":\"code\",\"message\":\"Wrong pairing code.\"}";
// Not a wrong code: the computer could not make or hash a key. Nothing was stored.
const char kNoKey[] =
    "{\"ok\":false,\"error\":\"internal\",\"message\":\"This computer could not create a pairing "
    "key. Try again.\"}";

// Compares every byte whatever the differences, so timing does not reveal a prefix.
bool codesMatch(const std::string& given, const std::string& expected) {
    // An empty code never matches, even against an empty expected one. Only a difference in length
    // returns early, and the length of a code is no secret.
    if (given.empty() || given.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace

PairResult pairingBusyResult() {
    return {429, kWait};
}

bool isLoopbackPeer(const std::string& peer) {
    return peer == "::1" || peer.rfind("127.", 0) == 0 || peer.rfind("::ffff:127.", 0) == 0 ||
           peer == "localhost";
}

// Four random bytes form a 32-bit number, drawn again when it reaches the limit, and its last four
// decimal digits become the code. The limit drops the top 7296 values, which would make 0000 to
// 7295 slightly more likely. A draw of 1230042 gives "0042".
std::string makePairingCode() {
    uint32_t number = 0;
    do {
        unsigned char bytes[4];
        // The code is shown on screen and guarded by the attempt limits; when the system
        // generator fails, a weak draw is better than no pairing at all.
        if (!fillRandom(bytes, sizeof bytes)) lmv_platform::weakRandomBytes(bytes, sizeof bytes);
        number = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    } while (number >= kCodeDrawLimit);
    char text[8];
    std::snprintf(text, sizeof text, "%04u", number % 10000);
    return text;
}

// Settles the device name, lets pairLocked decide, then calls the listener once the lock is
// released, so a listener may itself use the store. For a key the listener gets the name stored
// with it, not the one sent in this request.
PairResult SecurityStore::pair(const std::string& peer, const std::string& code,
                               const std::string& key, std::string deviceName) {
    if (deviceName.empty()) deviceName = "Phone";
    if (deviceName.size() > kMaxDeviceNameBytes) deviceName.resize(kMaxDeviceNameBytes);
    std::string authorizedName;
    PairResult result = pairLocked(peer, code, key, deviceName, &authorizedName);
    if (result.status == 200)
        if (PairListener listener = pairListener_.load())
            listener(authorizedName, peer, !key.empty());
    return result;
}

// Takes lock_ itself, so callers must not hold it. Key, pause, address limit and code are checked
// in that order, and the first that settles the request gives the answer.
PairResult SecurityStore::pairLocked(const std::string& peer, const std::string& code,
                                     const std::string& key, const std::string& deviceName,
                                     std::string* authorizedName) {
    double now = std::floor(lmv_platform::wallClockSeconds());
    std::lock_guard guard(lock_);

    // A key decides alone: no pause, no limits, and a code sent with it is ignored.
    if (!key.empty()) {
        std::string hash = hashPairingKey(key);
        // A key that could not be hashed is answered like an unknown one.
        auto found = hash.empty() ? pairedKeys_.end() : pairedKeys_.find(hash);
        if (found == pairedKeys_.end()) return {403, kKeyNotFound};
        authorizedAddresses_[peer] = found->second;
        forgottenAddresses_.erase(peer);
        *authorizedName = found->second;
        return {200, kKeyAccepted};
    }
    if (paused_) return {429, kPaused};

    // Creates an empty entry for a new address. The reference points into the map, so it must not
    // be used after the erase in the success branch.
    std::vector<double>& times = failedAttempts_[peer];
    // With whole seconds, a wrong code at 100 still counts at 159 and is dropped at 160.
    std::erase_if(times, [now](double t) { return !(now - t < kAttemptWindowSeconds); });
    // Tested before the code is compared, so after five recent wrong codes even the right one is
    // refused. The refusal is not recorded and does not lengthen the wait.
    if (times.size() >= kMaxRecentWrongCodes) return {429, kWait};

    if (codesMatch(code, code_)) {
        // The key and its hash are made before anything is stored, so a failure here pairs nothing
        // and leaves the code valid.
        std::string newKey = randomHex(16);
        std::string hash = newKey.empty() ? std::string() : hashPairingKey(newKey);
        if (hash.empty()) return {500, kNoKey};
        pairedKeys_[hash] = deviceName;
        authorizedAddresses_[peer] = deviceName;
        forgottenAddresses_.erase(peer);
        failedAttempts_.erase(peer);
        save();
        *authorizedName = deviceName;
        logPairLine("[LMV Pair] %s paired (%s)", deviceName.c_str(), peer.c_str());
        // The phone gets the key itself only in this answer, since the store keeps just the hash.
        // Hex digits need no JSON escaping.
        return {200, "{\"ok\":true,\"key\":\"" + newKey + "\"}"};
    }

    times.push_back(now);
    // Counted over all addresses, the tenth wrong code replaces the code and the third replacement
    // pauses pairing, which is 30 wrong codes from zeroed counters. A successful pairing clears
    // its own address's times but not these counters.
    if (++wrongCodeCount_ >= kWrongCodesPerRotation) {
        code_ = makePairingCode();
        wrongCodeCount_ = 0;
        if (++codeRotations_ >= kRotationsBeforePause) paused_ = true;
    }
    return {403, kWrongCode};
}

// Must not be called with lock_ held: the mutex is not recursive and isAddressPaired takes it.
bool SecurityStore::isAddressTrusted(const std::string& peer) const {
    return isLoopbackPeer(peer) || isAddressPaired(peer);
}

bool SecurityStore::isAddressPaired(const std::string& peer) const {
    std::lock_guard guard(lock_);
    return authorizedAddresses_.count(peer) != 0;
}

bool SecurityStore::wasForgotten(const std::string& peer) const {
    std::lock_guard guard(lock_);
    return forgottenAddresses_.count(peer) != 0;
}

void SecurityStore::noteRefusedRequest() {
    double now = lmv_platform::wallClockSeconds();
    std::lock_guard guard(lock_);
    lastRefusedAt_ = now;
}

// Paired keys survive, but each address must present its key or the code again before it counts as
// authorized.
void SecurityStore::resetForServerStart() {
    std::lock_guard guard(lock_);
    code_ = makePairingCode();
    authorizedAddresses_.clear();
    failedAttempts_.clear();
    paused_ = false;
    wrongCodeCount_ = 0;
    codeRotations_ = 0;
    lastRefusedAt_ = 0;
}

// Lifts a pause and gives every address its full number of attempts again. Paired keys and
// authorized addresses stay as they are.
void SecurityStore::renewCode() {
    std::lock_guard guard(lock_);
    code_ = makePairingCode();
    failedAttempts_.clear();
    wrongCodeCount_ = 0;
    codeRotations_ = 0;
    paused_ = false;
}

void SecurityStore::forgetAllPhones() {
    std::lock_guard guard(lock_);
    pairedKeys_.clear();
    // Must run before the map is cleared, or wasForgotten would have no addresses to report. An
    // address leaves this set when it pairs again.
    for (const auto& [peer, name] : authorizedAddresses_) forgottenAddresses_.insert(peer);
    authorizedAddresses_.clear();
    // Without a new code, a phone that still knows the old one could pair again at once.
    code_ = makePairingCode();
    paused_ = false;
    save();
}

// Caller holds lock_. Names come in the order of their key hashes, and two keys stored under
// "Phone" give that name once.
std::vector<std::string> SecurityStore::distinctDeviceNamesLocked() const {
    std::vector<std::string> names;
    for (const auto& [hash, name] : pairedKeys_)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

// Caller holds lock_. Zero stands for no refusal; one at second 100 counts as waiting until just
// before 130.
bool SecurityStore::phoneWaitingLocked(double now) const {
    return lastRefusedAt_ > 0 && now - lastRefusedAt_ < kWaitingSeconds;
}

// Copies the state under the lock and builds the text after releasing it. As the lock is taken
// twice, the names and the code can come from different moments.
std::string SecurityStore::statusJson(bool serverRunning, bool phoneConnected) const {
    std::vector<std::string> names;
    {
        std::lock_guard guard(lock_);
        names = distinctDeviceNamesLocked();
    }
    double now = lmv_platform::wallClockSeconds();
    std::string code;
    bool paused = false;
    bool waiting = false;
    {
        std::lock_guard guard(lock_);
        code = code_;
        paused = paused_;
        waiting = phoneWaitingLocked(now);
    }
    auto boolText = [](bool b) { return b ? "true" : "false"; };
    std::string text = "{\"running\":";
    text += boolText(serverRunning);
    // A stopped server reports an empty code, because resetForServerStart draws another one.
    text += ",\"code\":" + jsonQuote(serverRunning ? code : std::string());
    text += ",\"paused\":";
    text += boolText(paused);
    text += ",\"devices\":[";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? "," : "") + jsonQuote(names[i]);
    text += "],\"waiting\":";
    // Narrower than isPhoneWaiting, which looks at neither the server nor connected phones.
    text += boolText(serverRunning && !phoneConnected && waiting);
    text += '}';
    return text;
}

std::string SecurityStore::currentCode() const {
    std::lock_guard guard(lock_);
    return code_;
}

std::vector<std::string> SecurityStore::pairedDeviceNames() const {
    std::lock_guard guard(lock_);
    return distinctDeviceNamesLocked();
}

bool SecurityStore::isPaused() const {
    std::lock_guard guard(lock_);
    return paused_;
}

bool SecurityStore::isPhoneWaiting() const {
    double now = lmv_platform::wallClockSeconds();
    std::lock_guard guard(lock_);
    return phoneWaitingLocked(now);
}
