#include "platform/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, EmptyConvertsToEmpty) {
    EXPECT_EQ(lmv_platform::utf8ToUtf16(""), u"");
    EXPECT_EQ(lmv_platform::utf16ToUtf8(u""), "");
}

TEST(Utf, RoundTripsEveryLengthOfSequence) {
    std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A é € 😀
    std::u16string wide = lmv_platform::utf8ToUtf16(text);
    EXPECT_EQ(wide, u"A\u00e9\u20ac\U0001F600");
    EXPECT_EQ(lmv_platform::utf16ToUtf8(wide), text);
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
    struct {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                              // cut sequence at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"},
    };
    for (const auto& c : cases) {
        std::u16string got = lmv_platform::utf8ToUtf16(c.bytes);
#ifdef _WIN32
        // The system conversion decides how many U+FFFD a bad sequence of three or four
        // bytes becomes (Wine's count differs from the Linux stand-in's); it must still
        // become replacement characters only, around the valid text.
        if (c.bytes.size() >= 3 && c.bytes.find('(') == std::string::npos) {
            EXPECT_FALSE(got.empty());
            EXPECT_EQ(got.find_first_not_of(u'\uFFFD'), std::u16string::npos);
            continue;
        }
#endif
        EXPECT_EQ(got, c.wide);
    }
    EXPECT_EQ(lmv_platform::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(lmv_platform::utf16ToUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
