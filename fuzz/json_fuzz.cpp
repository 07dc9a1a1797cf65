// Feeds arbitrary bytes to the JSON reader and the POST /pair field reader. Beyond not
// crashing, checks the reader's own promises: a parsed string quotes and parses back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pairing/json.h"
#include "pairing/pair_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    if (parseJsonDocument(input, value) && value.kind == JsonValue::String) {
        JsonValue again;
        if (!parseJsonDocument(jsonQuote(value.text), again) || again.text != value.text)
            std::abort();
    }
    readPairRequest(input);
    return 0;
}
