/*
 * Turns the bytes of a pairing request into three text fields, and a pairing result back into an
 * HTTP answer, without touching a socket or any shared state. readPairRequest parses the cut body
 * once and picks its fields from the resulting tree, while framePairResponse puts a status line
 * and headers in front of the result's body. A faulty request gives empty fields rather than an
 * error.
 */
#include "pairing/pair_request.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "pairing/json.h"

namespace {

bool isTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isTrimmedSpace(text[begin])) ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Truncates toward zero into 32 bits. Values beyond that range (and NaN) have no 32-bit
// form; clamping keeps them wrong codes instead of undefined behaviour.
int32_t truncatedToInt32(double value) {
    // NaN fails both comparisons below, so it must be caught before the cast.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A missing member and one of another kind both give an empty string; callers cannot tell them
// apart.
std::string stringField(const JsonValue& root, const char* name) {
    const JsonValue* field = root.find(name);
    return field && field->kind == JsonValue::String ? field->text : std::string();
}

const char* statusLineText(int status) {
    switch (status) {
        case 200:
            return "200 OK";
        case 429:
            return "429 Too Many Requests";
        case 500:
            return "500 Internal Server Error";
        // Any status not listed, 403 included, is sent as 403.
        default:
            return "403 Forbidden";
    }
}

}  // namespace

PairRequestFields readPairRequest(std::string_view body) {
    PairRequestFields fields;
    JsonValue root;
    if (!parseJsonDocument(body.substr(0, kPairBodyLimit), root) || root.kind != JsonValue::Object)
        return fields;
    if (const JsonValue* code = root.find("code")) {
        if (code->kind == JsonValue::String) {
            fields.code = trimmed(code->text);
        } else if (code->kind == JsonValue::Number) {
            char text[16];
            // The fraction is dropped first and the width counts the sign: 42.9 gives "0042", -5
            // gives "-005". The longest result, -2147483648, has 11 characters and fits the
            // buffer.
            std::snprintf(text, sizeof text, "%04d", truncatedToInt32(code->number));
            fields.code = text;
        }
    }
    fields.key = stringField(root, "key");
    fields.deviceName = stringField(root, "deviceName");
    return fields;
}

std::string framePairResponse(const PairResult& result) {
    return std::string("HTTP/1.1 ") + statusLineText(result.status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(result.body.size()) + "\r\nConnection: close\r\n\r\n" + result.body;
}
