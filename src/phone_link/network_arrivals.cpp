/*
 * Tallies accepted and refused arrivals, requests apart from datagrams, and renders both tallies
 * as JSON. Callers pass in the time, so note and json must be given readings of the same
 * millisecond clock for the ages to mean anything. One mutex covers both tallies, so a report
 * never shows a half-written entry.
 */
#include "phone_link/network_arrivals.h"

#include "pairing/json.h"
#include "pairing/security_store.h"

namespace {

// The quotes are part of the text because tallyJson inserts it as is; None can then yield a bare
// null.
const char* refusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::NotPaired:
            return "\"not paired\"";
        case Refusal::Forgotten:
            return "\"forgotten\"";
        case Refusal::WrongCode:
            return "\"wrong code\"";
        case Refusal::None:
            break;
    }
    return "null";
}

// A note may land after the reader took its time: then 1005 and now 1000 give 0, where unsigned
// subtraction would wrap to a huge age.
std::string agoOrNull(uint64_t thenMs, uint64_t nowMs) {
    if (thenMs == 0) return "null";
    return std::to_string(nowMs > thenMs ? nowMs - thenMs : 0);
}

std::string textOrNull(const std::string& text) {
    return text.empty() ? "null" : jsonQuote(text);
}

}  // namespace

void NetworkArrivals::note(ArrivalKind kind, const std::string& peer, Refusal refusal,
                           uint64_t nowMs) {
    if (isLoopbackPeer(peer)) return;
    std::lock_guard guard(lock_);
    Tally& tally = kind == ArrivalKind::Request ? requests_ : datagrams_;
    // 0 means "never": a clock that reads 0 still counts as a moment.
    uint64_t at = nowMs == 0 ? 1 : nowMs;
    if (refusal == Refusal::None) {
        ++tally.accepted;
        tally.lastFrom = peer;
        tally.lastMs = at;
    } else {
        // The accepted fields stay as they were, so a report can show both latest outcomes.
        ++tally.refused;
        tally.lastRefusedFrom = peer;
        tally.lastRefusedMs = at;
        tally.lastRefusal = refusal;
    }
}

// Takes no lock: json already holds lock_, which is not recursive.
std::string NetworkArrivals::tallyJson(const Tally& t, uint64_t nowMs) {
    return "{\"accepted\":" + std::to_string(t.accepted) +
           ",\"refused\":" + std::to_string(t.refused) + ",\"lastFrom\":" + textOrNull(t.lastFrom) +
           ",\"lastAgoMs\":" + agoOrNull(t.lastMs, nowMs) +
           ",\"lastRefusedFrom\":" + textOrNull(t.lastRefusedFrom) +
           ",\"lastRefusedAgoMs\":" + agoOrNull(t.lastRefusedMs, nowMs) +
           ",\"lastRefusal\":" + refusalText(t.lastRefusal) + "}";
}

std::string NetworkArrivals::json(uint64_t nowMs) const {
    std::lock_guard guard(lock_);
    return "{\"requests\":" + tallyJson(requests_, nowMs) +
           ",\"datagrams\":" + tallyJson(datagrams_, nowMs) + "}";
}

void NetworkArrivals::clearForTesting() {
    std::lock_guard guard(lock_);
    requests_ = {};
    datagrams_ = {};
}

NetworkArrivals& networkArrivals() {
    static NetworkArrivals arrivals;
    return arrivals;
}
