// Construction, the security file, host id, key hashing and random helpers.
#include "pairing/security_store.h"

#include "pairing/json.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/random.h"
#include "platform/sha256.h"
#include "platform/utf.h"

namespace {

// Hashed in front of every key. Stored hashes depend on it: it can never change.
constexpr std::string_view kKeyHashPrefix = "lmv-pair:";
static_assert(kKeyHashPrefix.size() == 9);

// Security files of this size or more are not read.
constexpr size_t kSecurityFileSizeLimit = 1048576;
// Longest APPDATA value taken, in UTF-16 units, as the system's environment buffer holds.
constexpr size_t kAppDataMaxUnits = 520;

constexpr char kHexDigits[] = "0123456789abcdef";

std::string toHex(const unsigned char* bytes, size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kHexDigits[bytes[i] >> 4]);
        out.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return out;
}

bool isValidHostId(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path securityFolder() {
    std::string appData = lmv_platform::appDataFolder();
    if (appData.empty() || lmv_platform::utf8ToUtf16(appData).size() >= kAppDataMaxUnits)
        appData = ".";
    return std::filesystem::path(appData) / "Lumivane";
}

}  // namespace

std::string hashPairingKey(std::string_view key) {
    std::string input(kKeyHashPrefix);
    input.append(key);
    lmv_platform::Sha256Digest digest;
    if (!lmv_platform::sha256(input, &digest)) return {};
    return toHex(digest.data(), digest.size());
}

bool fillRandom(void* buffer, size_t size) {
    return lmv_platform::systemRandomBytes(buffer, size);
}

std::string randomHex(size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (!fillRandom(bytes.data(), bytes.size())) return {};
    return toHex(bytes.data(), bytes.size());
}

SecurityStore& SecurityStore::instance() {
    static SecurityStore store;  // C++ guarantees a thread-safe one-time construction
    return store;
}

SecurityStore::SecurityStore()
    : directory_(securityFolder()), path_(directory_ / "security.json"), code_(makePairingCode()) {
    load();
}

std::string SecurityStore::hostId() const {
    std::lock_guard guard(lock_);
    return hostId_;
}

void SecurityStore::load() {
    hostId_.clear();
    pairedKeys_.clear();
    std::string text;
    JsonValue root;
    if (lmv_platform::readWholeFile(path_, kSecurityFileSizeLimit, &text) ==
            lmv_platform::ReadStatus::Ok &&
        parseJsonDocument(text, root) && root.kind == JsonValue::Object) {
        if (const JsonValue* id = root.find("hostId");
            id && id->kind == JsonValue::String && isValidHostId(id->text))
            hostId_ = id->text;
        if (const JsonValue* keys = root.find("keys"); keys && keys->kind == JsonValue::Object) {
            for (const auto& [hash, name] : keys->members)
                if (name.kind == JsonValue::String) pairedKeys_[hash] = name.text;
        }
    }
    if (hostId_.empty()) {
        hostId_ = randomHex(8);
        // With no system generator there is no id to keep; the next start tries again.
        if (!hostId_.empty()) save();
    }
}

void SecurityStore::save() {
    std::string text = "{\"hostId\":" + jsonQuote(hostId_) + ",\"keys\":{";
    bool first = true;
    for (const auto& [hash, name] : pairedKeys_) {
        if (!first) text += ',';
        first = false;
        text += jsonQuote(hash) + ':' + jsonQuote(name);
    }
    text += "}}";
    // Failures are silent by design: the in-memory state stays and the next save retries.
    lmv_platform::createPrivateDirectory(directory_);
    lmv_platform::replaceFileAtomically(path_, text);
}
