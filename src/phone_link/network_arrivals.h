// What has come in from the network (not from this computer): requests and motion datagrams,
// the ones let in and the ones turned away and why. The connection doctor reads it to tell
// "the phone's requests never arrive" (a network or firewall matter) from "they arrive and are
// refused" (a pairing matter).
//
// Process-wide, fed from the server's threads and the motion receiver's; one short lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

enum class ArrivalKind { Request, Datagram };
enum class Refusal { None, NotPaired, Forgotten, WrongCode };

class NetworkArrivals {
  public:
    // Loopback peers are not the network: they are not noted.
    void note(ArrivalKind kind, const std::string& peer, Refusal refusal, uint64_t nowMs);
    // {"requests":{...},"datagrams":{...}}, each {"accepted":N,"refused":N,"lastFrom":S,
    // "lastAgoMs":N,"lastRefusedFrom":S,"lastRefusedAgoMs":N,"lastRefusal":S}; the last four
    // null before there is one; lastRefusal "not paired", "forgotten" or "wrong code".
    std::string json(uint64_t nowMs) const;
    void clearForTesting();

  private:
    struct Tally {
        uint64_t accepted = 0, refused = 0;
        std::string lastFrom, lastRefusedFrom;
        uint64_t lastMs = 0, lastRefusedMs = 0;
        Refusal lastRefusal = Refusal::None;
    };
    static std::string tallyJson(const Tally& tally, uint64_t nowMs);

    mutable std::mutex lock_;
    Tally requests_, datagrams_;  // lock_
};

NetworkArrivals& networkArrivals();
