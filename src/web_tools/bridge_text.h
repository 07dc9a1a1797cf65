// The bridge's two text formats. The page's messages are read by a small reader of their
// own: the top level of one JSON object, its string members and number members in two
// tables (other members are skipped), lenient where the page's messages never go (text
// after the closing brace, control characters in strings). Replies are {"id":N,"res":S}, S
// always a JSON string holding the answer's text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lmv_web_tools {

struct FlatObject {
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, double> numbers;
};

// False when the text does not start with an object that reads to its closing brace.
bool ParseFlatObject(const std::u16string& text, FlatObject& out);

// The reply object's text. In S, '"' and '\' are escaped with a backslash, units below 0x20
// and U+2028/U+2029 as \u escapes with four lower-case hex digits; nothing else is touched.
std::u16string BuildReply(int64_t id, const std::u16string& text);

}  // namespace lmv_web_tools
