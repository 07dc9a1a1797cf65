// The bridge's texts: its reader of the page's messages, its replies and the address list,
// each against a table built from the rules they follow.
#include "web_tools/bridge_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "web_tools/bridge_routes.h"

namespace {

using lmv_web_tools::FlatObject;
using lmv_web_tools::ParseFlatObject;

// One row of the table. `ok` is the result ParseFlatObject must return; a row with false leaves
// both maps empty because they are then not compared. Values of skipped kinds are simply absent
// from the maps.
struct ReadCase {
    const char* name;
    std::u16string text;
    bool ok;
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, double> numbers;
};

// Strings and numbers go to separate maps, so a name can stand in both: "id" given as "x" and then
// as 7 is expected as both. Within one map the later value wins. A malformed number keeps its
// valid start, so 2.9.1 gives 2.9 and the rest up to the comma is passed over.
TEST(FlatObjectReader, ReadsTheTopLevelStringsAndNumbersAndSkipsTheRest) {
    const ReadCase cases[] = {
        {"empty object", u"{}", true, {}, {}},
        {"white space everywhere",
         u" \t\r\n{ \"a\" :\t\"x\" ,\n\"b\":1 } ",
         true,
         {{u"a", u"x"}},
         {{u"b", 1}}},
        {"a message",
         u"{\"kind\":\"eval\",\"script\":\"1+1\",\"id\":3}",
         true,
         {{u"kind", u"eval"}, {u"script", u"1+1"}},
         {{u"id", 3}}},
        {"short escapes",
         u"{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"}",
         true,
         {{u"s", u"\"\\/\b\f\n\r\t"}},
         {}},
        {"\\u in either case", u"{\"s\":\"\\u00e9\\u00C9\"}", true, {{u"s", u"\u00e9\u00c9"}}, {}},
        {"a surrogate pair as two escapes",
         u"{\"s\":\"\\ud83d\\ude00\"}",
         true,
         {{u"s", u"\U0001F600"}},
         {}},
        {"a lone surrogate stays one unit",
         u"{\"s\":\"\\ud83d\"}",
         true,
         {{u"s", std::u16string(1, u'\xd83d')}},
         {}},
        {"control characters taken as they are",
         u"{\"s\":\"a\tb\nc\"}",
         true,
         {{u"s", u"a\tb\nc"}},
         {}},
        {"escapes in names", u"{\"k\\u0069nd\":\"open\"}", true, {{u"kind", u"open"}}, {}},
        {"nesting skipped", u"{\"o\":{\"a\":[1,{\"b\":\"}]\"}]},\"id\":2}", true, {}, {{u"id", 2}}},
        {"arrays skipped", u"{\"a\":[1,2,[3]],\"s\":\"x\"}", true, {{u"s", u"x"}}, {}},
        {"literals skipped",
         u"{\"t\":true,\"f\":false,\"n\":null,\"id\":1}",
         true,
         {},
         {{u"id", 1}}},
        {"a name given twice keeps its last value",
         u"{\"id\":1,\"id\":2,\"s\":\"a\",\"s\":\"b\"}",
         true,
         {{u"s", u"b"}},
         {{u"id", 2}}},
        {"the same name in both tables",
         u"{\"id\":\"x\",\"id\":7}",
         true,
         {{u"id", u"x"}},
         {{u"id", 7}}},
        {"exponents",
         u"{\"a\":1e3,\"b\":-2.5E-1,\"c\":1e+2}",
         true,
         {},
         {{u"a", 1000}, {u"b", -0.25}, {u"c", 100}}},
        {"a number's longest valid prefix",
         u"{\"a\":1-2,\"b\":2.9.1,\"c\":1e}",
         true,
         {},
         {{u"a", 1}, {u"b", 2.9}, {u"c", 1}}},
        {"a lone minus is zero", u"{\"a\":-}", true, {}, {{u"a", 0}}},
        {"text after the closing brace is not read",
         u"{\"a\":\"b\"} trailing [",
         true,
         {{u"a", u"b"}},
         {}},
        {"a string at the top", u"\"text\"", false, {}, {}},
        {"an array at the top", u"[1]", false, {}, {}},
        {"empty text", u"", false, {}, {}},
        {"no closing brace", u"{\"a\":1", false, {}, {}},
        {"ends after a comma", u"{\"a\":1,", false, {}, {}},
        {"ends after a colon", u"{\"a\":", false, {}, {}},
        {"ends inside a string", u"{\"a\":\"abc", false, {}, {}},
        {"ends inside an escape", u"{\"a\":\"\\u00", false, {}, {}},
        {"ends inside a group", u"{\"a\":[1,2", false, {}, {}},
        {"an unknown escape", u"{\"a\":\"\\x41\"}", false, {}, {}},
        {"a short \\u escape", u"{\"a\":\"\\u12G4\"}", false, {}, {}},
        {"a name without quotes", u"{a:1}", false, {}, {}},
        {"no colon", u"{\"a\" 1}", false, {}, {}},
        {"a trailing comma", u"{\"a\":1,}", false, {}, {}},
        {"no separator", u"{\"a\":1 \"b\":2}", false, {}, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlatObject object;
        EXPECT_EQ(ParseFlatObject(c.text, object), c.ok);
        // After a refusal the object is not looked at: the test fixes no rule for entries read
        // before the error, such as a in {"a":1,}.
        if (!c.ok) continue;
        EXPECT_EQ(object.strings, c.strings);
        EXPECT_EQ(object.numbers, c.numbers);
    }
}

// Out of range is not a syntax error, so the read succeeds. A double ends near 1.8e308, so 1e999
// and -1e400 become infinities with their sign, and 1e-999, below the smallest double, becomes
// zero.
TEST(FlatObjectReader, NumbersBeyondADoubleAreInfiniteOrZero) {
    FlatObject object;
    ASSERT_TRUE(ParseFlatObject(u"{\"big\":1e999,\"small\":1e-999,\"neg\":-1e400}", object));
    EXPECT_TRUE(std::isinf(object.numbers[u"big"]) && object.numbers[u"big"] > 0);
    EXPECT_EQ(object.numbers[u"small"], 0.0);
    EXPECT_TRUE(std::isinf(object.numbers[u"neg"]) && object.numbers[u"neg"] < 0);
}

TEST(BridgeReply, QuotesEveryUnitByTheRules) {
    struct Case {
        // The last row holds the largest int64_t. A double would round it to 9223372036854775808,
        // so the id has to be written as an integer.
        int64_t id;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, u"{}", u"{\"id\":1,\"res\":\"{}\"}"},
        {42, u"{\"ok\":true}", u"{\"id\":42,\"res\":\"{\\\"ok\\\":true}\"}"},
        {-7, u"a\\b", u"{\"id\":-7,\"res\":\"a\\\\b\"}"},
        {2, u"line\nbreak\ttab\r\x01\x1f",
         u"{\"id\":2,\"res\":\"line\\u000abreak\\u0009tab\\u000d\\u0001\\u001f\"}"},
        {3, u"\u2028\u2029", u"{\"id\":3,\"res\":\"\\u2028\\u2029\"}"},
        {4, u"/ \u00e9 \U0001F600 \x7f", u"{\"id\":4,\"res\":\"/ \u00e9 \U0001F600 \x7f\"}"},
        {9223372036854775807, u"", u"{\"id\":9223372036854775807,\"res\":\"\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lmv_platform::utf16ToUtf8(lmv_web_tools::BuildReply(c.id, c.text)),
                  lmv_platform::utf16ToUtf8(c.expected));
}

TEST(BridgeAddresses, OnlyAddressesAPhoneCanReachAreListed) {
    // The first number of an address is its highest byte: 0xC0A8010A is 192.168.1.10.
    auto entry = [](uint32_t address, bool loopback = false) {
        lmv_platform::InterfaceAddress a;
        a.address = address;
        a.loopback = loopback;
        return a;
    };
    EXPECT_EQ(lmv_web_tools::addressesJson({}, 8254), "{\"ips\":[],\"port\":8254}");
    // 0xA9FE0102 is 169.254.1.2. With both entries dropped the list is an empty array, and the
    // port is still given.
    EXPECT_EQ(lmv_web_tools::addressesJson({entry(0x7F000001, true), entry(0xA9FE0102)}, 8254),
              "{\"ips\":[],\"port\":8254}")
        << "loopback and link-local only";
    EXPECT_EQ(lmv_web_tools::addressesJson({entry(0xC0A8010A), entry(0x7F000002), entry(0x0A000005),
                                            entry(0xC0A8020A, true)},
                                           9000),
              "{\"ips\":[\"192.168.1.10\",\"10.0.0.5\"],\"port\":9000}")
        << "in the system's order; nothing on the loopback interface";
}

}  // namespace
