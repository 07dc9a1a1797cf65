// The phone's keys, one per computer (host id), in a small owner-only JSON file under the
// per-user application-data folder: LumivanePhone/keys.json.
#pragma once

#include <filesystem>
#include <map>
#include <string>

class KeyStore {
  public:
    KeyStore();
    std::string keyFor(const std::string& hostId) const;
    // False with `error` set when the file cannot be written.
    bool store(const std::string& hostId, const std::string& key, std::string* error);
    bool forget(const std::string& hostId, std::string* error);
    const std::filesystem::path& path() const { return path_; }

  private:
    bool save(std::string* error);
    std::filesystem::path folder_, path_;
    std::map<std::string, std::string> keys_;
};
