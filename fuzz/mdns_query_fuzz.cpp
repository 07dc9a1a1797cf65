// Feeds arbitrary datagrams to the mDNS query reader. Beyond not crashing: the questions it
// reports read completely must end inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discovery/mdns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-PC");
    lmv_mdns::MdnsQueryMatch match = lmv_mdns::parseMdnsQuery(data, size, names);
    if (match.questionsEnd > size && match.questionCount > 0) std::abort();
    if (match.questionCount > lmv_mdns::kMaxQuestions) std::abort();
    return 0;
}
