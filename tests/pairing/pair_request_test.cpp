/*
 * Checks both ends of a pairing exchange as plain text: a request body is turned into three string
 * fields, and a status with a JSON body is framed as a complete HTTP response. A body that cannot
 * be used raises no error but yields empty fields, which leaves the decision to whoever consumes
 * them.
 */
#include "pairing/pair_request.h"

#include <gtest/gtest.h>

namespace {

struct FieldsCase {
    const char* why;
    std::string body;
    PairRequestFields expected;
};

// Names the case in test listings.
void PrintTo(const FieldsCase& c, std::ostream* os) {
    *os << c.why;
}

class PairRequestTest : public testing::TestWithParam<FieldsCase> {};

TEST_P(PairRequestTest, ReadsFields) {
    PairRequestFields f = readPairRequest(GetParam().body);
    EXPECT_EQ(f.code, GetParam().expected.code) << GetParam().why;
    EXPECT_EQ(f.key, GetParam().expected.key) << GetParam().why;
    EXPECT_EQ(f.deviceName, GetParam().expected.deviceName) << GetParam().why;
}

// Numeric codes are cut to an integer and zero-padded to a width of four that includes the sign:
// 42 gives "0042" and -7.9 gives "-007". Longer numbers are not shortened, and 1e300 is held at
// the largest 32-bit int. String codes are only trimmed, never padded.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PairRequestTest,
    testing::Values(
        FieldsCase{"all three",
                   R"({"code":"1234","key":"k","deviceName":"Pixel 7"})",
                   {"1234", "k", "Pixel 7"}},
        FieldsCase{"number code padded", R"({"code":42})", {"0042", "", ""}},
        FieldsCase{"number code truncated toward zero", R"({"code":-7.9})", {"-007", "", ""}},
        FieldsCase{"five-digit number", R"({"code":12345})", {"12345", "", ""}},
        FieldsCase{"huge number does not overflow", R"({"code":1e300})", {"2147483647", "", ""}},
        FieldsCase{"string code trimmed of all six space bytes",
                   "{\"code\":\" \\t\\n\\u000b\\f\\r1234 \"}",
                   {"1234", "", ""}},
        FieldsCase{"leading zero kept", R"({"code":"01234"})", {"01234", "", ""}},
        FieldsCase{"fields of other kinds are empty",
                   R"({"code":[1],"key":5,"deviceName":null})",
                   {"", "", ""}},
        FieldsCase{"not an object", R"(["1234"])", {"", "", ""}},
        FieldsCase{"not JSON", "code=1234", {"", "", ""}},
        FieldsCase{
            "escapes decoded in names", R"({"deviceName":"Caf\u00e9"})", {"", "", "Caf\xC3\xA9"}}));

TEST(PairRequest, OnlyTheFirst4096BytesCount) {
    std::string object = R"({"code":"1234","deviceName":")";
    // Two bytes are reserved for the closing quote and brace, making exactly 4096. The text
    // appended in the next check would spoil the JSON if it were read.
    std::string fits = object + std::string(4096 - object.size() - 2, 'n') + "\"}";
    ASSERT_EQ(fits.size(), 4096u);
    EXPECT_EQ(readPairRequest(fits + "garbage").code, "1234");
    // One more filler character makes 4097 bytes, so the limit drops the final brace and the
    // object stays open.
    std::string over = object + std::string(4096 - object.size() - 1, 'n') + "\"}";
    EXPECT_EQ(readPairRequest(over).code, "") << "cut inside the string: no longer JSON";
}

TEST(PairResponse, IsFramedByteForByte) {
    EXPECT_EQ(framePairResponse({200, "{\"ok\":true}"}),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
              "Connection: close\r\n\r\n{\"ok\":true}");
    EXPECT_EQ(framePairResponse({429, "{}"}),
              "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    // Content-Length counts bytes, not characters: one accented letter in UTF-8 takes two.
    EXPECT_EQ(framePairResponse({403, "\xC3\xA9"}),
              "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\nConnection: close\r\n\r\n\xC3\xA9");
}

}  // namespace
