// A strict, small JSON reader for untrusted documents (POST /pair bodies, the security
// file), and the one JSON writing helper the system shares.
//
// Strings are UTF-8 byte strings throughout: the reader decodes escapes to UTF-8 and never
// validates the raw bytes; the writer copies bytes of 0x80 and above unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum Kind : uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Object = 4, Array = 5 };

    Kind kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    // Ordered by key bytes; a repeated key keeps the later value.
    std::map<std::string, JsonValue> members;
    std::vector<JsonValue> elements;

    // The member of that exact name, or null (also on a node that is not an Object).
    const JsonValue* find(std::string_view name) const;
};

// Deepest nesting accepted: a value may sit inside at most this many arrays or objects.
inline constexpr int kJsonMaxDepth = 16;

struct JsonParser {
    std::string_view input;
    size_t position = 0;

    void skipWhitespace();
    bool parseString(std::string& out);
    bool parseValue(JsonValue& out, int depth);

  private:
    bool atEnd() const { return position >= input.size(); }
    bool startsWith(std::string_view literal) const;
    bool parseObject(JsonValue& out, int depth);
    bool parseArray(JsonValue& out, int depth);
    bool parseNumber(JsonValue& out);
    bool readHexUnit(uint32_t& unit);
};

// Parses one whole document (white space allowed around it). False on any fault; `out` may
// then hold a partial tree, which callers discard. Any kind of root is accepted.
bool parseJsonDocument(std::string_view input, JsonValue& out);

// The bytes as a JSON string literal: control bytes as \u00XX, quote and backslash escaped,
// everything else (including '/' and bytes of 0x80 and above) copied.
std::string jsonQuote(std::string_view bytes);
