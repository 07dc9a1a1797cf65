// Feeds arbitrary first reads of a phone connection to the readers the phone server applies
// to them: the route test, the browser test of the gate, the query and body field readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pairing/pair_request.h"
#include "phone_link/access_gate.h"
#include "phone_link/control_endpoints.h"
#include "phone_link/text_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string request(reinterpret_cast<const char*>(data), size);
    findControlRoute(request);
    looksLikeBrowserRequest(request);
    std::string_view line = firstLine(request);
    queryOf(line);
    queryParam(line, "deviceName");
    queryFlag(request, "pitch");
    for (const char* name : {"zoom", "dof", "action", "deviceName", "cameras"}) {
        jsonField(request, name);
        jsonNumber(request, name, 0);
        jsonBool(request, name, false);
    }
    readPairRequest(request);
    return 0;
}
