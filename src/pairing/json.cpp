/*
 * Parses a complete JSON text into a tree of values by recursive descent, and quotes bytes as a
 * JSON string. Parsing moves one position forward through the input: the value parser looks at the
 * next byte and hands over to the object, array, string or number parser, and the first two call
 * it back for their contents. The first failure returns false through all levels.
 */
#include "pairing/json.h"

#include <cstdio>
#include <cstring>

#include "platform/numbers.h"
#include "platform/utf.h"

namespace {

bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNumberByte(char c) {
    // strchr also finds the terminating zero of its list, so a zero byte would count as part of a
    // number without the second test.
    return std::strchr("+-0123456789.eE", c) != nullptr && c != '\0';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Null both for a value that is not an object and for an absent name. The pointer refers into this
// value's own members.
const JsonValue* JsonValue::find(std::string_view name) const {
    if (kind != Object) return nullptr;
    auto it = members.find(std::string(name));
    return it == members.end() ? nullptr : &it->second;
}

void JsonParser::skipWhitespace() {
    while (!atEnd() && isJsonWhitespace(input[position])) ++position;
}

bool JsonParser::startsWith(std::string_view literal) const {
    // Near the end of the input the second substr gives fewer bytes than the literal has, which
    // compare unequal, so nothing is read past the end.
    return input.substr(position).substr(0, literal.size()) == literal;
}

bool JsonParser::readHexUnit(uint32_t& unit) {
    // The position never exceeds the input size, so this unsigned subtraction cannot wrap.
    if (input.size() - position < 4) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
        int v = hexValue(input[position + k]);
        if (v < 0) return false;
        unit = unit * 16 + static_cast<uint32_t>(v);
    }
    // Moved only after all four digits proved valid; a failed read leaves the position where it
    // was.
    position += 4;
    return true;
}

bool JsonParser::parseString(std::string& out) {
    if (atEnd() || input[position] != '"') return false;
    ++position;
    if (atEnd()) return false;
    while (!atEnd()) {
        char c = input[position++];
        if (c == '"') return true;
        if (c != '\\') {
            // Bytes outside escapes are copied unchanged, so multi-byte UTF-8 passes through as it
            // is.
            out.push_back(c);
            continue;
        }
        if (atEnd()) return false;
        char letter = input[position++];
        switch (letter) {
            case '"':
                out.push_back('"');
                break;
            case '/':
                out.push_back('/');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'b':
                out.push_back('\x08');
                break;
            case 'f':
                out.push_back('\x0C');
                break;
            case 'n':
                out.push_back('\x0A');
                break;
            case 'r':
                out.push_back('\x0D');
                break;
            case 't':
                out.push_back('\x09');
                break;
            case 'u': {
                uint32_t unit = 0;
                if (!readHexUnit(unit)) return false;
                uint32_t codePoint = unit;
                // A high surrogate pairs with a following \uXXXX whatever that unit is; a
                // lone one stands for itself (and comes out as its 3-byte form).
                if (unit >= 0xD800 && unit <= 0xDBFF && input.size() - position >= 6 &&
                    input[position] == '\\' && input[position + 1] == 'u') {
                    position += 2;
                    uint32_t low = 0;
                    if (!readHexUnit(low)) return false;
                    codePoint = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                }
                lmv_platform::appendUtf8(out, codePoint);
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

bool JsonParser::parseObject(JsonValue& out, int depth) {
    out.kind = JsonValue::Object;
    // The caller has already seen the opening brace, so it is skipped unchecked.
    ++position;
    skipWhitespace();
    if (!atEnd() && input[position] == '}') {
        ++position;
        return true;
    }
    for (;;) {
        skipWhitespace();
        std::string key;
        // A key is required after each comma too, so {"a":1,} fails here.
        if (!parseString(key)) return false;
        skipWhitespace();
        if (atEnd() || input[position] != ':') return false;
        ++position;
        skipWhitespace();
        JsonValue member;
        if (!parseValue(member, depth + 1)) return false;
        // With a duplicate key the last value wins.
        out.members.insert_or_assign(std::move(key), std::move(member));
        skipWhitespace();
        if (atEnd()) return false;
        char c = input[position++];
        if (c == '}') return true;
        if (c != ',') return false;
    }
}

bool JsonParser::parseArray(JsonValue& out, int depth) {
    out.kind = JsonValue::Array;
    ++position;
    skipWhitespace();
    if (!atEnd() && input[position] == ']') {
        ++position;
        return true;
    }
    for (;;) {
        skipWhitespace();
        JsonValue element;
        // After a trailing comma, as in [1,], the closing bracket reaches the number parser, which
        // finds no number byte and fails.
        if (!parseValue(element, depth + 1)) return false;
        out.elements.push_back(std::move(element));
        skipWhitespace();
        if (atEnd()) return false;
        char c = input[position++];
        if (c == ']') return true;
        if (c != ',') return false;
    }
}

bool JsonParser::parseNumber(JsonValue& out) {
    size_t end = position;
    while (end < input.size() && isNumberByte(input[end])) ++end;
    // This also rejects unknown words: whatever no other case recognises ends up here, and an
    // empty run of number bytes is an error.
    if (end == position) return false;
    out.kind = JsonValue::Number;
    out.number = lmv_platform::classicStrtod(input.substr(position, end - position));
    position = end;
    return true;
}

bool JsonParser::parseValue(JsonValue& out, int depth) {
    // The outermost value has depth 0 and each nesting adds one. The limit bounds the recursion,
    // so deeply nested input fails instead of exhausting the stack.
    if (depth > kJsonMaxDepth || atEnd()) return false;
    switch (input[position]) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"':
            out.kind = JsonValue::String;
            return parseString(out.text);
        default:
            break;
    }
    // What follows the word is not checked here: in "truex" the caller meets the x where it
    // expects a comma, a closing bracket or the end, and fails.
    if (startsWith("true")) {
        out.kind = JsonValue::Bool;
        out.boolean = true;
        position += 4;
        return true;
    }
    if (startsWith("false")) {
        out.kind = JsonValue::Bool;
        out.boolean = false;
        position += 5;
        return true;
    }
    if (startsWith("null")) {
        out.kind = JsonValue::Null;
        position += 4;
        return true;
    }
    return parseNumber(out);
}

bool parseJsonDocument(std::string_view input, JsonValue& out) {
    JsonParser parser{input, 0};
    parser.skipWhitespace();
    if (!parser.parseValue(out, 0)) return false;
    parser.skipWhitespace();
    // Anything but whitespace after the value makes the whole document fail, though `out` is
    // already filled by then. `out` may also be partly filled when parsing fails midway.
    return parser.position == input.size();
}

std::string jsonQuote(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
        // control characters; the cast keeps them out, and they are copied unchanged.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}
