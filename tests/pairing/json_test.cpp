/*
 * Checks the JSON reader and the string quoter through their public functions. Tables of inputs
 * cover which documents are accepted, how numbers are converted and how string escapes become
 * bytes; single tests then look at the parsed tree, at views that end inside a larger buffer and
 * at quoting. The reader is deliberately pinned where it is looser than strict JSON, as with a
 * lone minus sign, raw control characters in strings and unpaired surrogates. The last test ties
 * both halves together by parsing what the quoter wrote. One test changes the process locale and
 * has to put it back.
 */
#include "pairing/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct DocumentCase {
    const char* why;
    std::string input;
    bool ok;
};

// Names the case in test listings.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.why;
}

class JsonDocumentTest : public testing::TestWithParam<DocumentCase> {};

// Only the verdict is compared here; what an accepted document contains is left to the tests
// further down.
TEST_P(JsonDocumentTest, AcceptsOrRejects) {
    JsonValue value;
    EXPECT_EQ(parseJsonDocument(GetParam().input, value), GetParam().ok) << GetParam().why;
}

// Depth counts from zero at the root, so the innermost of 17 arrays is at depth 16, the deepest
// allowed. A scalar counts as a level as well, which is why "1" inside 17 arrays fails while 17
// empty ones pass. The object cases use one wrapper fewer than their label says, because the inner
// "{}" is the last level.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonDocumentTest,
    testing::Values(
        DocumentCase{"empty text", "", false}, DocumentCase{"white space only", " \t\r\n", false},
        DocumentCase{"empty object with spaces around", "  {}  ", true},
        DocumentCase{"form feed is not white space", "\f{}", false},
        DocumentCase{"vertical tab is not white space", "{}\v", false},
        DocumentCase{"non-ASCII byte is not white space", "{}\xC2\xA0", false},
        DocumentCase{"trailing comma in array", "[1,]", false},
        DocumentCase{"leading comma in array", "[,1]", false},
        DocumentCase{"trailing comma in object", "{\"a\":1,}", false},
        DocumentCase{"unquoted key", "{a:1}", false},
        DocumentCase{"missing colon", "{\"a\" 1}", false},
        DocumentCase{"text after the root", "{}x", false},
        DocumentCase{"literal prefix only", "tru", false},
        DocumentCase{"literals are case-sensitive", "True", false},
        DocumentCase{"short null", "nul", false}, DocumentCase{"true", "true", true},
        DocumentCase{"false", "false", true}, DocumentCase{"null", "null", true},
        DocumentCase{"literal followed by letters", "truex", false},
        DocumentCase{"literal glued to next element", "[truefalse]", false},
        DocumentCase{"unterminated array", "[1", false},
        DocumentCase{"unterminated object", "{\"a\":1", false},
        DocumentCase{"unterminated string", "\"abc", false},
        DocumentCase{"lone quote", "\"", false}, DocumentCase{"unknown escape", "\"\\x\"", false},
        DocumentCase{"short unicode escape", "\"\\u12\"", false},
        DocumentCase{"non-hex unicode escape", "\"\\u12G4\"", false},
        DocumentCase{"backslash at the end", "\"\\", false},
        DocumentCase{"raw line feed and tab inside a string", "\"a\nb\tc\"", true},
        DocumentCase{"bad low surrogate digits", "\"\\ud83d\\u12G4\"", false},
        DocumentCase{"17 nested arrays (depth 16)", repeat("[", 17) + repeat("]", 17), true},
        DocumentCase{"18 nested arrays", repeat("[", 18) + repeat("]", 18), false},
        DocumentCase{"scalar inside 17 arrays", repeat("[", 17) + "1" + repeat("]", 17), false},
        DocumentCase{"17 nested objects", repeat("{\"a\":", 16) + "{}" + repeat("}", 16), true},
        DocumentCase{"18 nested objects", repeat("{\"a\":", 17) + "{}" + repeat("}", 17), false},
        DocumentCase{"a sign alone is a number", "-", true},
        DocumentCase{"byte that starts no value", "@", false}));

struct NumberCase {
    const char* input;
    double expected;
};

// Names the case in test listings.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.input;
}

class JsonNumberTest : public testing::TestWithParam<NumberCase> {};

// The reader gathers a run of number characters and converts as much of its start as makes a
// number. The rest of the run is dropped without an error, and a run with no convertible start
// gives 0.
TEST_P(JsonNumberTest, ReadsTheLongestConvertiblePrefixOfTheRun) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument(GetParam().input, value)) << GetParam().input;
    EXPECT_EQ(value.kind, JsonValue::Number);
    EXPECT_DOUBLE_EQ(value.number, GetParam().expected) << GetParam().input;
}

// In "1-2" the whole run is consumed although only "1" converts; otherwise "-2" would remain as
// text after the root and the document would be rejected. "--5" gives 0 because no number begins
// at its first character, and "007" is read as decimal.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonNumberTest,
                         testing::Values(NumberCase{" 7 ", 7}, NumberCase{"1.2.3", 1.2},
                                         NumberCase{"-", 0}, NumberCase{"--5", 0},
                                         NumberCase{"+5", 5}, NumberCase{"e", 0},
                                         NumberCase{"1e3", 1000}, NumberCase{"1e", 1},
                                         NumberCase{"-0.5E+1", -5}, NumberCase{".5", 0.5},
                                         NumberCase{"007", 7}, NumberCase{"1-2", 1}));

TEST(JsonNumber, IgnoresTheProcessLocale) {
    // A host may run with a locale whose decimal point is a comma. Build one for this test.
#ifdef _WIN32
    // Windows has its locales built in.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "German_Germany.1252"), nullptr);
#else
    lmv_test::TempFolder temp;
    std::string folder = (temp / "de_DE.UTF-8").string();
    // The command's result is not looked at, since localedef may be absent or lack the source
    // files; whether the folder exists afterwards decides between running and skipping.
    lmv_test::runCommand("localedef -i de_DE -f UTF-8 '" + folder + "' 2>/dev/null");
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "localedef cannot build de_DE";
    // LOCPATH makes the C library look for locales in the temporary folder, where the directory
    // bears the very name passed to setlocale.
    lmv_test::ScopedEnvironment localePath("LOCPATH", temp.path().string().c_str());
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
#endif
    // A control: under a decimal comma strtod stops at the point and returns 2. Without it the
    // test could pass with the locale never having taken effect.
    double viaLocale = std::strtod("2.5", nullptr);
    JsonValue value;
    bool parsed = parseJsonDocument("2.5", value);
    // The locale belongs to the whole process, so it is restored before the assertions; a failing
    // ASSERT returns at once and would leave the comma in force for later tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(viaLocale, 2.0) << "the comma locale is in force";
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(value.number, 2.5);
}

// Both texts are std::string so that the expected bytes can include a zero.
struct StringCase {
    const char* why;
    std::string literal;
    std::string bytes;
};

// Names the case in test listings.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.why;
}

class JsonStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, DecodesToUtf8Bytes) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument(GetParam().literal, value)) << GetParam().why;
    EXPECT_EQ(value.kind, JsonValue::String);
    EXPECT_EQ(value.text, GetParam().bytes) << GetParam().why;
}

// The pair d83d de00 combines as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which is F0 9F 98 80 in
// UTF-8. A surrogate without its partner is not refused but encoded by itself in three bytes, so
// d83d gives ED A0 BD. The NUL case passes its length, as the literal would otherwise end at the
// zero.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonStringTest,
    testing::Values(
        StringCase{"two-byte code point", "\"\\u00e9\"", "\xC3\xA9"},
        StringCase{"surrogate pair", "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        StringCase{"upper-case hex", "\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        StringCase{"lone high surrogate", "\"\\ud83d\"", "\xED\xA0\xBD"},
        StringCase{"lone low surrogate", "\"\\ude00\"", "\xED\xB8\x80"},
        StringCase{"high surrogate before ordinary text", "\"\\ud83dx\"",
                   "\xED\xA0\xBD"
                   "x"},
        StringCase{"NUL escape gives a zero byte", "\"a\\u0000b\"", std::string("a\0b", 3)},
        StringCase{"simple escapes", "\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
        StringCase{"raw bytes kept, no UTF-8 check", "\"\xFF\xC3\"", "\xFF\xC3"},
        StringCase{"three-byte code point", "\"\\u20ac\"", "\xE2\x82\xAC"}));

// Replaced, not merged: a leftover "x" member would show up under what is now a number.
TEST(JsonTree, LaterDuplicateKeyReplacesTheEarlierValueWhole) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument("{\"a\":{\"x\":1},\"a\":2}", value));
    ASSERT_EQ(value.members.size(), 1u);
    const JsonValue* a = value.find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, JsonValue::Number);
    EXPECT_EQ(a->number, 2);
    EXPECT_TRUE(a->members.empty());
}

// As a signed char 0xC3 is negative and would sort first; compared unsigned it comes after the
// ASCII letters. A key that is a prefix of another, like "a" of "ab", comes before it.
TEST(JsonTree, MembersAreOrderedByUnsignedKeyBytes) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument("{\"\xC3\xA9\":1,\"ab\":2,\"a\":3,\"B\":4}", value));
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "\xC3\xA9"}));
}

TEST(JsonTree, ArraysKeepDocumentOrderAndKinds) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument("[ null , true,false ,\"s\", 3, [] ,{} ]", value));
    ASSERT_EQ(value.kind, JsonValue::Array);
    ASSERT_EQ(value.elements.size(), 7u);
    EXPECT_EQ(value.elements[0].kind, JsonValue::Null);
    EXPECT_TRUE(value.elements[1].boolean);
    EXPECT_EQ(value.elements[2].kind, JsonValue::Bool);
    EXPECT_FALSE(value.elements[2].boolean);
    EXPECT_EQ(value.elements[3].text, "s");
    EXPECT_EQ(value.elements[4].number, 3);
    EXPECT_EQ(value.elements[5].kind, JsonValue::Array);
    EXPECT_EQ(value.elements[6].kind, JsonValue::Object);
}

// The element "a" in the array must not be mistaken for a key. The same value object is then
// parsed into again, so the second document has to replace the first.
TEST(JsonTree, FindOnANonObjectFindsNothing) {
    JsonValue value;
    ASSERT_TRUE(parseJsonDocument("[\"a\"]", value));
    EXPECT_EQ(value.find("a"), nullptr);
    ASSERT_TRUE(parseJsonDocument("{\"a\":1}", value));
    EXPECT_EQ(value.find("b"), nullptr);
    EXPECT_EQ(value.find("A"), nullptr);
}

TEST(JsonTree, ParsesAtInputEndWithoutATerminator) {
    // The reader is given a view into a larger buffer: it must stop at the view's end.
    std::string buffer = "{\"a\":12345}";
    JsonValue value;
    // The first eight characters end after "123", which leaves the object open. The next view
    // holds "123" alone, though "45" follows in memory; a conversion that ran on past the view
    // would return 12345.
    EXPECT_FALSE(parseJsonDocument(std::string_view(buffer).substr(0, 8), value));
    ASSERT_TRUE(parseJsonDocument(std::string_view(buffer).substr(5, 3), value));
    EXPECT_EQ(value.number, 123);
}

TEST(JsonQuote, EscapesOnlyControlBytesQuoteAndBackslash) {
    EXPECT_EQ(jsonQuote(""), "\"\"");
    EXPECT_EQ(jsonQuote("a\"\\\n"), "\"a\\\"\\\\\\u000a\"");
    EXPECT_EQ(jsonQuote("/\x7F\xC3\xA9"), "\"/\x7F\xC3\xA9\"");
    EXPECT_EQ(jsonQuote(std::string("\0\x1F", 2)), "\"\\u0000\\u001f\"");
}

TEST(JsonQuote, RoundTripsEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Each value is tried alone first, so a failure names the byte. The counter is an int because
    // an unsigned char could never reach 256 and end the loop.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        JsonValue value;
        ASSERT_TRUE(parseJsonDocument(jsonQuote(one), value)) << "byte " << b;
        EXPECT_EQ(value.text, one) << "byte " << b;
    }
    JsonValue value;
    // All 256 together also cover what neighbouring bytes could do to each other. It works only
    // because the reader keeps raw bytes without checking for UTF-8.
    ASSERT_TRUE(parseJsonDocument(jsonQuote(all), value));
    EXPECT_EQ(value.text, all);
}

}  // namespace
