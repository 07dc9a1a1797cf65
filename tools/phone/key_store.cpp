/*
 * Keeps a map from host id to key in memory and mirrors it to a JSON file. The constructor reads
 * the file once, lookups use the map alone, and each change rewrites the whole file.
 */
#include "key_store.h"

#include "pairing/json.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf.h"

namespace {
constexpr size_t kKeyFileLimit = 1 << 20;
}

KeyStore::KeyStore() {
    std::string base = lmv_platform::appDataFolder();
    folder_ = lmv_platform::pathFromUtf8(base.empty() ? "." : base) / "LumivanePhone";
    path_ = folder_ / "keys.json";
    std::string text;
    JsonValue root;
    // A file that is absent, unreadable or not a JSON object leaves the store empty without an
    // error, and members that are not strings are skipped.
    if (lmv_platform::readWholeFile(path_, kKeyFileLimit, &text) == lmv_platform::ReadStatus::Ok &&
        parseJsonDocument(text, root) && root.kind == JsonValue::Object)
        for (const auto& [hostId, key] : root.members)
            if (key.kind == JsonValue::String) keys_[hostId] = key.text;
}

std::string KeyStore::keyFor(const std::string& hostId) const {
    auto it = keys_.find(hostId);
    return it == keys_.end() ? std::string() : it->second;
}

bool KeyStore::store(const std::string& hostId, const std::string& key, std::string* error) {
    // The map changes before the write, so after a failed save this object still returns the new
    // key.
    keys_[hostId] = key;
    return save(error);
}

bool KeyStore::forget(const std::string& hostId, std::string* error) {
    keys_.erase(hostId);
    return save(error);
}

bool KeyStore::save(std::string* error) {
    std::string text = "{";
    for (const auto& [hostId, key] : keys_)
        text += (text.size() > 1 ? "," : "") + jsonQuote(hostId) + ":" + jsonQuote(key);
    text += "}";
    std::error_code ignored;
    std::filesystem::create_directories(folder_.parent_path(), ignored);
    lmv_platform::createPrivateDirectory(folder_);
    // Replacing the file atomically means an interrupted write does not leave half a key file.
    if (lmv_platform::replaceFileAtomically(path_, text)) return true;
    *error = "cannot write " + path_.string();
    return false;
}
