// Construction, the security file, host id, key hashing and random helpers.
#include "pairing/security_store.h"

#include "pairing/json.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/log.h"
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
    return lmv_platform::pathFromUtf8(appData) / "Lumivane";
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

namespace {

// The file's readable content, or why there is none.
enum class FileContent { Absent, Read, Unreadable, Corrupt };

FileContent readSecurityFile(const std::filesystem::path& path, std::string* hostId,
                             std::map<std::string, std::string>* keys) {
    std::string text;
    switch (lmv_platform::readWholeFile(path, kSecurityFileSizeLimit, &text)) {
        case lmv_platform::ReadStatus::Missing:
            return FileContent::Absent;
        case lmv_platform::ReadStatus::Failed:
            return FileContent::Unreadable;
        case lmv_platform::ReadStatus::TooLarge:
            return FileContent::Corrupt;
        case lmv_platform::ReadStatus::Ok:
            break;
    }
    JsonValue root;
    if (!parseJsonDocument(text, root) || root.kind != JsonValue::Object)
        return FileContent::Corrupt;
    if (const JsonValue* id = root.find("hostId");
        id && id->kind == JsonValue::String && isValidHostId(id->text))
        *hostId = id->text;
    if (const JsonValue* found = root.find("keys"); found && found->kind == JsonValue::Object) {
        for (const auto& [hash, name] : found->members)
            if (name.kind == JsonValue::String) (*keys)[hash] = name.text;
    }
    return FileContent::Read;
}

}  // namespace

void SecurityStore::load() {
    hostId_.clear();
    pairedKeys_.clear();
    FileContent content = readSecurityFile(path_, &hostId_, &pairedKeys_);
    if (content == FileContent::Unreadable) {
        // Never replace what could not be read: it may hold every pairing. Run on memory
        // and read it again before each save.
        fileUnreadable_ = true;
        logLine(
            "[LMV] Security file %s could not be read; pairings made now are kept in "
            "memory until it can be",
            lmv_platform::pathToUtf8(path_).c_str());
    }
    if (content == FileContent::Corrupt) {
        std::filesystem::path aside = path_;
        aside += ".bad-" + std::to_string(static_cast<long long>(lmv_platform::wallClockSeconds()));
        bool kept = lmv_platform::renameFile(path_, aside);
        logLine("[LMV] Security file %s is damaged; %s %s", lmv_platform::pathToUtf8(path_).c_str(),
                kept ? "kept it as" : "could not set it aside as",
                lmv_platform::pathToUtf8(aside).c_str());
        // Unmovable, it must not be overwritten either.
        if (!kept) fileUnreadable_ = true;
    }
    if (hostId_.empty()) {
        hostId_ = randomHex(8);
        // With no system generator there is no id to keep; the next start tries again.
        if (!hostId_.empty()) save();
    }
}

bool SecurityStore::catchUpWithUnreadableFile() {
    if (!fileUnreadable_) return true;
    std::string fileHostId;
    std::map<std::string, std::string> fileKeys;
    FileContent content = readSecurityFile(path_, &fileHostId, &fileKeys);
    if (content == FileContent::Unreadable || content == FileContent::Corrupt) return false;
    // The file is readable again: it is the computer's identity, and its pairings join the
    // ones made meanwhile.
    fileUnreadable_ = false;
    if (!fileHostId.empty()) hostId_ = fileHostId;
    for (auto& [hash, name] : fileKeys) pairedKeys_.emplace(hash, name);
    logLine("[LMV] Security file %s is readable again", lmv_platform::pathToUtf8(path_).c_str());
    return true;
}

void SecurityStore::save() {
    if (!catchUpWithUnreadableFile()) {
        noteSaveFailure("the existing file could not be read, so it is left as it is");
        return;
    }
    std::string text = "{\"hostId\":" + jsonQuote(hostId_) + ",\"keys\":{";
    bool first = true;
    for (const auto& [hash, name] : pairedKeys_) {
        if (!first) text += ',';
        first = false;
        text += jsonQuote(hash) + ':' + jsonQuote(name);
    }
    text += "}}";
    // The in-memory state stays whatever happens; the next save tries again.
    std::string reason;
    if (!lmv_platform::createPrivateDirectory(directory_, &reason) ||
        !lmv_platform::replaceFileAtomically(path_, text, &reason)) {
        noteSaveFailure(reason);
        return;
    }
    lastSaveFailure_.clear();
}

void SecurityStore::noteSaveFailure(const std::string& reason) {
    // Once per reason: a full disk must not fill the log at every pairing.
    if (reason == lastSaveFailure_) return;
    lastSaveFailure_ = reason;
    logLine("[LMV] Could not save pairings to %s: %s", lmv_platform::pathToUtf8(path_).c_str(),
            reason.c_str());
}
