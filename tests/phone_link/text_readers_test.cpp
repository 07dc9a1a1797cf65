/*
 * Pins down how fields are cut out of JSON bodies and request lines, using plain strings and no
 * server. The JSON functions search the raw text for a quoted name instead of parsing the
 * document, and the query functions work on the first line of a request. Absent or cut-off text
 * generally gives an empty string, while the number and boolean readers take the fallback to use
 * when a field is missing. Several rows record leniency that callers can meet, so a stricter
 * reader would change these results.
 */
#include "phone_link/text_readers.h"

#include <gtest/gtest.h>

namespace {

// Brackets are matched by depth, so [1,[2,3]] ends at its second closing bracket. Strings and
// arrays must be closed to count, but a bare value may end with the body: {"a":7 still gives 7. In
// the last row the quoted "a" is a value; the reader goes on to the next colon, the one after "y",
// and returns 3.
TEST(JsonField, TakesFieldTextTheWayPhonesBodiesAreRead) {
    struct {
        const char* body;
        const char* name;
        const char* expected;
    } cases[] = {
        {"{\"a\":\"x y\"}", "a", "x y"},
        {"{\"a\": \t12.5 ,\"b\":1}", "a", "12.5"},
        {"{\"a\":[1,[2,3]],\"b\":1}", "a", "[1,[2,3]]"},
        {"{\"a\":[1,[2,3]", "a", ""},  // no closing bracket
        {"{\"a\":\"unterminated", "a", ""},
        {"{\"a\":", "a", ""},    // ':' is the last byte
        {"{\"a\"   ", "a", ""},  // no ':'
        {"{\"a\": ", "a", ""},   // body ends while skipping blanks
        // A name with an escaped quote arrives whole, not cut at the quote.
        {"{\"a\":\"say \\\"hi\\\"\"}", "a", "say \"hi\""},
        {"{\"a\":\"b\\\\s\\/\\n\\t\"}", "a", "b\\s/\n\t"},
        {"{\"a\":\"Cam\\u00e9ra\"}", "a", "Cam\xC3\xA9ra"},
        {"{\"a\":\"\\ud83d\\ude00\"}", "a", "\xF0\x9F\x98\x80"},  // a pair, two escapes
        {"{\"a\":\"\\ud83dx\"}", "a", "\xEF\xBF\xBDx"},           // a lone surrogate
        {"{\"a\":\"\\u12\"}", "a", "\\u12"},                      // too short: kept
        {"{\"a\":\"end\\", "a", ""},                              // ends in an escape
        {"{\"a\":true}", "a", "true"},
        {"{\"a\":7\r\n}", "a", "7"},
        {"{\"a\":7", "a", "7"},
        {"{\"b\":1}", "a", ""},
        {"{\"ab\":1,\"a\":2}", "a", "2"},
        {"{\"x\":\"a\",\"y\":3}", "a", "3"},  // a quoted value matches too: raw reading
    };
    for (const auto& c : cases) EXPECT_EQ(jsonField(c.body, c.name), c.expected) << c.body;
}

TEST(JsonField, NumbersAndBooleans) {
    EXPECT_DOUBLE_EQ(jsonNumber("{\"t\":2.5}", "t", 9), 2.5);
    // The fallback covers only a missing field. One that is present but not a number gives 0, not
    // 9, and "yes" below likewise gives false although the fallback is true.
    EXPECT_DOUBLE_EQ(jsonNumber("{\"t\":\"abc\"}", "t", 9), 0);
    EXPECT_DOUBLE_EQ(jsonNumber("{}", "t", 9), 9);
    EXPECT_TRUE(jsonBool("{\"d\":true}", "d", false));
    EXPECT_TRUE(jsonBool("{\"d\":1}", "d", false));
    EXPECT_FALSE(jsonBool("{\"d\":\"yes\"}", "d", true));
    EXPECT_TRUE(jsonBool("{}", "d", true));
    EXPECT_TRUE(jsonHasKey("{\"dof\":1}", "dof"));
    EXPECT_FALSE(jsonHasKey("{dof:1}", "dof"));
}

// A name counts only at the start of a parameter, so xdeviceName is passed over and the search
// continues. Broken escapes stay as they are while later ones are still decoded: %zz%41 becomes
// %zzA. The last row shows that text after the target's closing space is not searched.
TEST(QueryParam, DecodesOneParameter) {
    struct {
        const char* line;
        const char* name;
        const char* expected;
    } cases[] = {
        {"GET /stream?deviceName=Pixel%207&cameraName=Cam+A HTTP/1.1", "deviceName", "Pixel 7"},
        {"GET /stream?deviceName=Pixel%207&cameraName=Cam+A HTTP/1.1", "cameraName", "Cam A"},
        {"GET /stream?xdeviceName=a&deviceName=b HTTP/1.1", "deviceName", "b"},
        {"GET /stream?deviceName=a%2 HTTP/1.1", "deviceName", "a%2"},
        {"GET /stream?deviceName=%zz%41 HTTP/1.1", "deviceName", "%zzA"},
        {"GET /stream?deviceName=%c3%a9 HTTP/1.1", "deviceName", "\xC3\xA9"},
        {"GET /stream?deviceName= HTTP/1.1", "deviceName", ""},
        {"GET /stream HTTP/1.1", "deviceName", ""},
        {"GET /stream?cameraName=x HTTP/1.1 deviceName=y", "deviceName", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryParam(c.line, c.name), c.expected) << c.line << " " << c.name;
}

TEST(QueryFlag, LooksOnlyAtTheFirstOccurrence) {
    EXPECT_TRUE(queryFlag("?pitch=1", "pitch"));
    EXPECT_TRUE(queryFlag("?a=0&pitch=10", "pitch"));
    // The first "pitch=" lies inside xpitch, with neither ? nor & before it, and the search ends
    // there. queryParam would go on to the second one.
    EXPECT_FALSE(queryFlag("?xpitch=1&pitch=1", "pitch"));
    EXPECT_FALSE(queryFlag("pitch=1", "pitch"));
    EXPECT_FALSE(queryFlag("?pitch=0", "pitch"));
}

TEST(RequestLine, FirstLineAndQuery) {
    EXPECT_EQ(firstLine("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"), "GET /a HTTP/1.1");
    EXPECT_EQ(firstLine("GET /a"), "GET /a");
    EXPECT_EQ(queryOf("GET /invert?pitch=1&pan=1 HTTP/1.1"), "pitch=1&pan=1");
    EXPECT_EQ(queryOf("GET /invert HTTP/1.1"), "");
    EXPECT_EQ(queryOf("GET /invert?x=1"), "x=1");
}

}  // namespace
