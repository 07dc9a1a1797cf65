// The POST /pair body and answer, kept apart from the socket so tests and fuzzers can feed
// bytes directly.
#pragma once

#include <string>
#include <string_view>

#include "pairing/security_store.h"

// Only this much of a body is looked at.
inline constexpr size_t kPairBodyLimit = 4096;

struct PairRequestFields {
    std::string code;
    std::string key;
    std::string deviceName;
};

// Fields of the (cut) body; all empty when it is not a JSON object. A numeric code is
// written with at least four digits (42 -> "0042"); a string code is trimmed.
PairRequestFields readPairRequest(std::string_view body);

// The whole HTTP answer for a pairing result.
std::string framePairResponse(const PairResult& result);
