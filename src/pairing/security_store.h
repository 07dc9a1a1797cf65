// The one process-wide record of which phones may use the system.
//
// Persisted (security.json in the per-user application-data folder): the host id phones use
// to recognise this computer, and the salted hashes of paired phones' keys with their device
// names. In memory only: the pairing state of the current server run (code, authorized
// addresses, recent wrong codes, pause flag).
//
// Locking: one mutex guards every field. Each public operation holds it for its whole body,
// except the loopback shortcut of isAddressTrusted (no lock) and statusJson (takes it twice).
// save() runs under it, so the file is written while locked; saves are rare and small. No
// other lock is ever taken while it is held, and it is never held while calling out.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct PairResult {
    int status = 403;  // 200, 403, 429; 500 when no key could be made
    std::string body;
};

class SecurityStore {
  public:
    // The process-wide store, built on first use (thread-safe); never saved at exit.
    static SecurityStore& instance();

    // Reads APPDATA and loads the file. Public so tests can build stores of their own.
    SecurityStore();
    SecurityStore(const SecurityStore&) = delete;
    SecurityStore& operator=(const SecurityStore&) = delete;

    std::string hostId() const;

    // --- pairing protocol ---
    PairResult pair(const std::string& peer, const std::string& code, const std::string& key,
                    std::string deviceName);
    bool isAddressTrusted(const std::string& peer) const;
    // Paired in this run, loopback or not (the gate's test for browser-like requests).
    bool isAddressPaired(const std::string& peer) const;
    void noteRefusedRequest();
    // The address had paired, and Forget phones took its pairing away (this run).
    bool wasForgotten(const std::string& peer) const;
    void resetForServerStart();
    void renewCode();
    void forgetAllPhones();
    std::string statusJson(bool serverRunning, bool phoneConnected) const;

    // --- the panel's status area ---
    std::string currentCode() const;
    std::vector<std::string> pairedDeviceNames() const;
    bool isPaused() const;
    bool isPhoneWaiting() const;

    const std::filesystem::path& filePath() const { return path_; }

    // Called after a phone was authorized (by code or by key), outside the lock, on the
    // pairing worker's thread. For tools and diagnostics; set it before the server starts.
    using PairListener = void (*)(const std::string& deviceName, const std::string& peer,
                                  bool byKey);
    void setPairListener(PairListener listener) { pairListener_ = listener; }

  private:
    PairResult pairLocked(const std::string& peer, const std::string& code, const std::string& key,
                          const std::string& deviceName, std::string* authorizedName);
    void load();
    void save();  // caller holds lock_ (or is the constructor)
    // After a start that could not read the file: reads it again and merges it in; false
    // while it still cannot be read (it must then not be written).
    bool catchUpWithUnreadableFile();
    void noteSaveFailure(const std::string& reason);
    std::vector<std::string> distinctDeviceNamesLocked() const;
    bool phoneWaitingLocked(double now) const;

    mutable std::mutex lock_;
    std::filesystem::path directory_;
    std::filesystem::path path_;
    std::string hostId_;
    std::string code_;
    double lastRefusedAt_ = 0;
    std::map<std::string, std::string> pairedKeys_;              // key hash -> device name
    std::map<std::string, std::string> authorizedAddresses_;     // peer -> device name
    std::set<std::string> forgottenAddresses_;                   // peers Forget phones unpaired
    std::map<std::string, std::vector<double>> failedAttempts_;  // peer -> wrong-code times
    int wrongCodeCount_ = 0;
    int codeRotations_ = 0;
    bool paused_ = false;
    bool fileUnreadable_ = false;
    std::string lastSaveFailure_;  // empty after a successful save
    std::atomic<PairListener> pairListener_{nullptr};
};

// Stored form of a key: SHA-256 of a fixed prefix and the key, as 64 lower-case hex digits.
// Empty when no digest could be made.
std::string hashPairingKey(std::string_view key);

// Fills `buffer` from the system generator; false when it cannot (nothing is made up then).
bool fillRandom(void* buffer, size_t size);

// 2n lower-case hex digits of n fresh random bytes; empty when the generator fails.
std::string randomHex(size_t byteCount);

// Loopback peers ("::1", "127.*", "::ffff:127.*", "localhost") are trusted without pairing.
bool isLoopbackPeer(const std::string& peer);

// The wait answer, for a pairing request refused before it is read (too many at once).
PairResult pairingBusyResult();

// A uniformly drawn 4-digit code.
std::string makePairingCode();
