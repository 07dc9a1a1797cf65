/*
 * Turns one JSON object's text into lookup tables and wraps an answer's text as a JSON reply.
 * Parsing is a single pass: ParseFlatObject walks the members with a Reader, whose position only
 * moves forward, and picks the string, number or skipping method by a value's first character. A
 * method that returns false ends the parse, since nothing rewinds to try again. Building a reply
 * shares no state with parsing.
 */
#include "web_tools/bridge_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lmv_web_tools {

namespace {

// Keeps a reference to the text, not a copy, so the text must outlive the reader. After a failed
// read the position stays where the trouble was found.
class Reader {
  public:
    explicit Reader(const std::u16string& text) : text_(text) {}

    bool atEnd() const { return at_ >= text_.size(); }
    // At the end this gives a NUL, which the text itself may also hold, so callers that must tell
    // the two apart ask atEnd() as well.
    char16_t peek() const { return atEnd() ? u'\0' : text_[at_]; }
    void skipWhiteSpace() {
        while (!atEnd() &&
               (peek() == u' ' || peek() == u'\t' || peek() == u'\n' || peek() == u'\r'))
            ++at_;
    }
    bool take(char16_t c) {
        if (atEnd() || peek() != c) return false;
        ++at_;
        return true;
    }

    // A string from its opening quote; control characters are taken as they are.
    bool readString(std::u16string& out) {
        if (!take(u'"')) return false;
        out.clear();
        while (!atEnd()) {
            char16_t c = text_[at_++];
            if (c == u'"') return true;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd()) return false;
            switch (text_[at_++]) {
                case u'"':
                    out += u'"';
                    break;
                case u'\\':
                    out += u'\\';
                    break;
                case u'/':
                    out += u'/';
                    break;
                case u'b':
                    out += u'\b';
                    break;
                case u'f':
                    out += u'\f';
                    break;
                case u'n':
                    out += u'\n';
                    break;
                case u'r':
                    out += u'\r';
                    break;
                case u't':
                    out += u'\t';
                    break;
                case u'u': {
                    // One UTF-16 unit; a pair comes as two escapes and stays two units.
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (atEnd()) return false;
                        int digit = hexDigit(text_[at_++]);
                        if (digit < 0) return false;
                        // Each digit moves the earlier ones up by four bits: 00e9 gives 0, 0, 14,
                        // then 14 * 16 + 9 = 233.
                        unit = static_cast<char16_t>(unit * 16 + digit);
                    }
                    out += unit;
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // The longest run of number characters, converted as the C library would: its longest
    // valid prefix, 0 when none.
    double readNumber() {
        // The narrowing cast loses nothing because isNumberCharacter lets only ASCII through. The
        // whole run is consumed even when just its start converts: 1-2 gives 1 and the reader
        // stands after the 2.
        std::string run;
        while (!atEnd() && isNumberCharacter(peek())) run += static_cast<char>(text_[at_++]);
        double value = 0;
        const char* first = run.data();
        const char* last = run.data() + run.size();
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range) {
            // Past the largest double it is infinite; below the smallest, zero.
            std::string_view digits(first, static_cast<size_t>(end - first));
            // from_chars reports a range error without saying which end was passed, so the text
            // decides: 1e-400 has a negative exponent and is tiny, 1e400 is not. Without an
            // exponent, a whole part of nothing but zeros means tiny.
            size_t exponent = digits.find_first_of("eE");
            bool tiny = exponent != std::string_view::npos
                            ? digits.substr(exponent + 1).starts_with('-')
                            : digits.substr(0, digits.find('.')).find_first_not_of("-0") ==
                                  std::string_view::npos;
            bool negative = run.starts_with('-');
            value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        } else if (error != std::errc()) {
            value = 0;
        }
        return value;
    }

    // Any value, dropped: a string, a bracketed group (strings in it read as strings), or
    // anything else up to the next ',', ']' or '}'.
    bool skipValue() {
        char16_t first = peek();
        std::u16string ignored;
        if (first == u'"') return readString(ignored);
        if (first == u'{' || first == u'[') {
            // Braces and brackets share one counter, so a closer is not checked against its
            // opener. In [1,{"a":"]"}] the depth goes 1, 2, 1, 0, as the bracket inside the string
            // is passed over by readString.
            int depth = 0;
            while (!atEnd()) {
                char16_t c = peek();
                if (c == u'"') {
                    if (!readString(ignored)) return false;
                    continue;
                }
                ++at_;
                if (c == u'{' || c == u'[') ++depth;
                if (c == u'}' || c == u']') {
                    if (--depth == 0) return true;
                }
            }
            return false;
        }
        // Having no text left is a failure, but a value of no length is not: the loop stops at
        // once on a comma and leaves it for the caller.
        if (atEnd()) return false;
        while (!atEnd() && peek() != u',' && peek() != u']' && peek() != u'}') ++at_;
        return true;
    }

  private:
    static int hexDigit(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }
    static bool isNumberCharacter(char16_t c) {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' ||
               c == u'E';
    }

    const std::u16string& text_;
    size_t at_ = 0;
};

}  // namespace

bool ParseFlatObject(const std::u16string& text, FlatObject& out) {
    // Old contents go first; on a later false, out keeps the members read until then.
    out = FlatObject{};
    Reader reader(text);
    reader.skipWhiteSpace();
    if (!reader.take(u'{')) return false;
    reader.skipWhiteSpace();
    if (reader.take(u'}')) return true;
    for (;;) {
        reader.skipWhiteSpace();
        std::u16string name;
        if (!reader.readString(name)) return false;
        reader.skipWhiteSpace();
        if (!reader.take(u':')) return false;
        reader.skipWhiteSpace();
        char16_t first = reader.peek();
        if (first == u'"') {
            std::u16string value;
            if (!reader.readString(value)) return false;
            // A repeated name keeps its last string. The tables are separate, so a name given once
            // as a string and once as a number stands in both.
            out.strings[name] = std::move(value);
        } else if (!reader.atEnd() && (first == u'-' || (first >= u'0' && first <= u'9'))) {
            out.numbers[name] = reader.readNumber();
        } else if (!reader.skipValue()) {
            return false;
        }
        reader.skipWhiteSpace();
        if (reader.take(u',')) continue;
        // The text after the closing brace is not looked at.
        return reader.take(u'}');
    }
}

std::u16string BuildReply(int64_t id, const std::u16string& text) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::string number = std::to_string(id);
    std::u16string reply =
        u"{\"id\":" + std::u16string(number.begin(), number.end()) + u",\"res\":\"";
    reply.reserve(reply.size() + text.size() + 3);
    for (char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            reply += u'\\';
            reply += unit;
        } else if (unit < 0x20 || unit == 0x2028 || unit == 0x2029) {
            // Line and paragraph separators too: a page that evaluates the text as script
            // would otherwise see a line break inside a string.
            reply += u"\\u";
            // Highest four bits first: 0x2028 gives 2, 0, 2, 8 and a line feed gives 000a.
            for (int shift = 12; shift >= 0; shift -= 4) reply += kHex[(unit >> shift) & 0xF];
        } else {
            reply += unit;
        }
    }
    reply += u"\"}";
    return reply;
}

}  // namespace lmv_web_tools
