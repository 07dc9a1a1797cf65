// Feeds arbitrary datagrams to the phone simulator's reader of mDNS answers (compressed
// names, record lengths, TXT strings), as any host on a LAN could send them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mdns_browse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FoundService> found;
    readServiceRecords(data, size, &found);
    return 0;
}
