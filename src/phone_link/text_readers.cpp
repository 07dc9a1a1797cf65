/*
 * Picks single values out of a phone's request text by searching for their names, without building
 * a parsed tree of the body or the URL. For JSON, jsonField finds the quoted name and returns the
 * value after its colon as text, which jsonNumber and jsonBool then convert, using the caller's
 * fallback when it is empty. For the request line, queryParam cuts out the query with queryOf and
 * decodes one value. Nothing is kept between calls. firstLine and queryOf return views into the
 * caller's text, so that text must outlive them.
 */
#include "phone_link/text_readers.h"

#include <cstdlib>

#include "platform/utf.h"
#include "platform/numbers.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The quotes make the search match a whole name: looking for "x" with its quotes does not stop
// inside "max".
std::string quoted(std::string_view name) {
    std::string text = "\"";
    text.append(name);
    text += '"';
    return text;
}

// Four hex digits at `at`, or -1.
long hexUnit(std::string_view text, size_t at) {
    // Checked before any digit is read, so an escape cut off by the end of the body is refused
    // rather than read past it.
    if (at + 4 > text.size()) return -1;
    long unit = 0;
    for (size_t k = at; k < at + 4; ++k) {
        int digit = hexDigit(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// A string value from its first byte after the opening quote: its escapes decoded (a
// surrogate pair given as two escapes joins; a lone one becomes U+FFFD), the text up to
// the closing quote. Empty when no closing quote follows.
std::string decodeString(std::string_view body, size_t i) {
    std::string out;
    while (i < body.size()) {
        char c = body[i++];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A body that ends on a backslash has no closing quote either, so it leaves the loop for
        // the empty result.
        if (i >= body.size()) break;
        char e = body[i++];
        switch (e) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                long unit = hexUnit(body, i);
                if (unit < 0) {
                    out += "\\u";  // not an escape after all: kept as it came
                    break;
                }
                i += 4;
                char32_t cp = static_cast<char32_t>(unit);
                // A high surrogate means something only with a low one right after it, so this
                // looks ahead for a second escape. If that one is no low surrogate, i stays put
                // and the next turn decodes it by itself.
                if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < body.size() && body[i] == '\\' &&
                    body[i + 1] == 'u') {
                    long low = hexUnit(body, i + 2);
                    if (low >= 0xDC00 && low < 0xE000) {
                        // Each half carries ten bits. For D83D and DE00: 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                lmv_platform::appendUtf8(out, cp);
                break;
            }
            default:  // \" \\ \/ and anything else stand for themselves
                out += e;
                break;
        }
    }
    return {};
}

}  // namespace

// Tells a field sent empty from one not sent, which jsonField can't, as it returns an empty string
// for both.
bool jsonHasKey(std::string_view body, std::string_view name) {
    return body.find(quoted(name)) != std::string_view::npos;
}

std::string jsonField(std::string_view body, std::string_view name) {
    size_t at = body.find(quoted(name));
    if (at == std::string_view::npos) return {};
    // The 2 steps over the name's own quotes.
    size_t colon = body.find(':', at + name.size() + 2);
    if (colon == std::string_view::npos || colon + 1 >= body.size()) return {};
    size_t i = colon + 1;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    if (i >= body.size()) return {};
    if (body[i] == '"') return decodeString(body, i + 1);
    // An array comes back as raw text with its brackets, escapes undecoded. The depth count finds
    // the matching end: [[1,2],[3]] is returned whole, not cut at the first closing bracket. An
    // array that never closes gives an empty string.
    if (body[i] == '[') {
        int depth = 0;
        for (size_t j = i; j < body.size(); ++j) {
            if (body[j] == '[') ++depth;
            if (body[j] == ']' && --depth == 0) return std::string(body.substr(i, j - i + 1));
        }
        return {};
    }
    // Numbers, true, false and null have no closing mark, so they run to the next comma, brace or
    // line end, or to the end of the body; trailing blanks are then trimmed.
    size_t end = body.find_first_of(",}\n\r", i);
    if (end == std::string_view::npos) end = body.size();
    while (end > i && (body[end - 1] == ' ' || body[end - 1] == '\t')) --end;
    return std::string(body.substr(i, end - i));
}

// The fallback covers a missing or empty value only; other text, null included, goes to the
// conversion.
double jsonNumber(std::string_view body, std::string_view name, double fallback) {
    std::string text = jsonField(body, name);
    return text.empty() ? fallback : lmv_platform::classicStrtod(text);
}

// The match is exact: a value such as True or yes gives false, not the fallback.
bool jsonBool(std::string_view body, std::string_view name, bool fallback) {
    std::string text = jsonField(body, name);
    if (text.empty()) return fallback;
    return text == "true" || text == "1";
}

std::string_view firstLine(std::string_view request) {
    size_t end = request.find("\r\n");
    return end == std::string_view::npos ? request : request.substr(0, end);
}

// From "GET /a?x=1&y=2 HTTP/1.1" this returns "x=1&y=2"; the space before the protocol version
// ends it.
std::string_view queryOf(std::string_view line) {
    size_t question = line.find('?');
    if (question == std::string_view::npos) return {};
    size_t end = line.find(' ', question + 1);
    if (end == std::string_view::npos) end = line.size();
    return line.substr(question + 1, end - question - 1);
}

std::string queryParam(std::string_view line, std::string_view name) {
    if (line.find('?') == std::string_view::npos) return {};
    std::string_view query = queryOf(line);
    std::string key(name);
    key += '=';
    size_t at = 0;
    for (;;) {
        at = query.find(key, at);
        if (at == std::string_view::npos) return {};
        // A hit counts only at the start of a parameter. Looking for fps in "maxfps=5&fps=30", the
        // hit at 3 follows an x and is passed over; the one at 9 follows an & and is taken.
        if (at == 0 || query[at - 1] == '&') break;
        ++at;
    }
    size_t begin = at + key.size();
    size_t end = query.find('&', begin);
    if (end == std::string_view::npos) end = query.size();
    std::string_view raw = query.substr(begin, end - begin);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            value += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 &&
                   hexDigit(raw[i + 2]) >= 0) {
            // %2B gives 2 * 16 + 11 = 43, a plus sign, which stays one because each byte is
            // decoded once. A percent sign without two hex digits after it is kept as it came.
            value += static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2]));
            i += 2;
        } else {
            value += raw[i];
        }
    }
    return value;
}

// Pass text that still holds its question mark: a match at position 0 has no separator before it
// and is refused, so a flag that opens a bare query from queryOf would read as false.
bool queryFlag(std::string_view text, std::string_view name) {
    std::string needle(name);
    needle += "=1";
    size_t at = text.find(needle);
    if (at == std::string_view::npos || at == 0) return false;
    return text[at - 1] == '?' || text[at - 1] == '&';
}
