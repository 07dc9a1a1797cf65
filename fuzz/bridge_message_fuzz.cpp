// Feeds arbitrary UTF-16 text (the input's bytes taken two at a time) to the bridge's message
// reader. Beyond not crashing, checks the promise the page relies on: every reply the bridge
// writes reads back with its id and its text unchanged, whatever units the text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "web_tools/bridge_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    lmv_web_tools::FlatObject message;
    lmv_web_tools::ParseFlatObject(text, message);

    int64_t id = static_cast<int64_t>(size) - 3;
    lmv_web_tools::FlatObject reply;
    if (!lmv_web_tools::ParseFlatObject(lmv_web_tools::BuildReply(id, text), reply) ||
        reply.strings[u"res"] != text || reply.numbers[u"id"] != static_cast<double>(id))
        std::abort();
    return 0;
}
