// The plug-in file as the host sees it before loading: its property list, byte for byte, and
// hostsim's refusal of files whose list is missing or wrong.
#include "hostsim/plugin_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/hostsim_process.h"
#include "support/run_command.h"

namespace {

using lmv_test::HostsimProcess;
using lmv_test::TempFolder;

// Shifts the value rather than copying its memory, so the low byte comes first on any machine: 5
// becomes 05 00 00 00.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
// A four-character code as a little-endian number: its characters come out reversed.
void putCode(std::string& out, const char* code) {
    // The first character lands in the top byte, which put32 writes last, so "8BIM" comes out as
    // "MIB8". The casts through unsigned char keep a character of 0x80 or more from sign-extending
    // over its neighbours.
    put32(out, static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
                   static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
                   static_cast<unsigned char>(code[3]));
}
void putProperty(std::string& out, const char* key, std::string data) {
    // The outer modulo adds nothing when the size is already a multiple of four. The nine bytes of
    // the name property get three zeros and become twelve.
    data.append((4 - data.size() % 4) % 4, '\0');
    putCode(out, "8BIM");
    putCode(out, key);
    put32(out, 0);
    // The size is taken after padding, so the stored length counts the zeros too.
    put32(out, static_cast<uint32_t>(data.size()));
    out += data;
}

// The property list as the host expects it, written out from the table by hand.
std::string expectedPipl() {
    std::string out;
    out += '\x01';
    out += '\x00';
    put32(out, 0);  // version
    put32(out, 5);  // properties
    std::string kind;
    putCode(kind, "AEgx");
    putProperty(out, "kind", kind);
    // The leading byte is the length of the text that follows: 8 for this name, and 0x0e, or 14,
    // for the category.
    putProperty(out, "name", std::string("\x08") + "Lumivane");
    putProperty(out, "catg", std::string("\x0e") + "General Plugin");
    std::string version;
    put32(version, 0x00030000);
    putProperty(out, "vers", version);
    // The terminator is added by hand because a std::string built from a literal drops it. The 14
    // characters and the zero make 15 bytes, padded to 16.
    putProperty(out, "8664", std::string("EntryPointFunc") + '\0');
    return out;
}

TEST(PluginFile, ThePropertyListIsTheTableByteForByte) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(hostsim::readPluginProperties(lmv_test::pluginFile(), &bytes, &error)) << error;
    std::string expected = expectedPipl();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    // Ten bytes of header, then 16 bytes before the data of each property: 10 + 20 + 28 + 32 + 20
    // + 32 = 142.
    EXPECT_EQ(expected.size(), 142u);
    EXPECT_EQ(expected.substr(10, 8), "MIB8dnik") << "codes are stored reversed";
    hostsim::PluginProperties p;
    ASSERT_TRUE(hostsim::parsePluginProperties(bytes, &p, &error)) << error;
    EXPECT_EQ(p.kind, "AEgx");
    EXPECT_EQ(p.name, "Lumivane");
    EXPECT_EQ(p.category, "General Plugin");
    EXPECT_EQ(p.version, 0x00030000u);
    EXPECT_EQ(p.entryPoint, "EntryPointFunc");
}

// The third column of nm's listing is the symbol name, so the comparison fails on one more
// exported symbol as well as on a missing one.
TEST(PluginFile, OnlyTheEntryPointIsExported) {
    if (!lmv_test::programAvailable("nm")) GTEST_SKIP() << "nm is not installed";
    auto symbols = lmv_test::runCommand("nm -D --defined-only '" + lmv_test::pluginFile() +
                                        "' | awk '{print $3}'");
    EXPECT_EQ(symbols.output, "EntryPointFunc\n");
}

// A copy of the plug-in with `from` replaced by `to` in its property list.
std::string alteredPlugin(const TempFolder& folder, const std::string& from,
                          const std::string& to) {
    std::string data = lmv_test::readFile(lmv_test::pluginFile());
    size_t at = data.find(expectedPipl());
    if (at == std::string::npos) return {};
    // Searching from the start of the list leaves earlier copies of the same text alone. In the
    // entry point case the exported symbol must keep its name while the list asks for another.
    size_t inside = data.find(from, at);
    if (inside == std::string::npos || inside > at + 142) return {};
    // The cases replace text by text of equal length, so nothing after it in the library moves and
    // the recorded sizes still hold.
    data.replace(inside, from.size(), to);
    std::string path = (folder / "Altered.so").string();
    lmv_test::writeFile(path, data);
    return path;
}

struct RefusalCase {
    const char* why;
    std::string from, to;  // bytes changed in the list; empty: a file without one
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.why;
}

class PluginRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PluginRefusalTest, HostsimRefusesWithAClearMessage) {
    const RefusalCase& c = GetParam();
    TempFolder folder;
    std::string plugin;
    if (c.from == "(missing file)") {
        plugin = (folder / "NoSuch.so").string();
    } else if (c.from == "(text file)") {
        plugin = (folder / "text.so").string();
        lmv_test::writeFile(plugin, "not a library at all");
    } else if (c.from == "(no list)") {
        // The link is resolved by the process that opens it, so it leads to hostsim's executable
        // and not to this test's.
        plugin = "/proc/self/exe";  // an ELF file without our section: hostsim itself
    } else {
        plugin = alteredPlugin(folder, c.from, c.to);
        ASSERT_FALSE(plugin.empty());
    }
    HostsimProcess hostsim({"--plugin", plugin}, false);
    EXPECT_EQ(hostsim.waitForExit(), 2) << c.why;
    EXPECT_NE(hostsim.log().find(c.message), std::string::npos) << hostsim.log();
}

// Changed codes are given as they lie in the file, reversed: "FEeA" is reported as kind "AeEF",
// "MIB9" as vendor "9BIM", and "4668" is the key "8664".
INSTANTIATE_TEST_SUITE_P(
    Files, PluginRefusalTest,
    testing::Values(
        RefusalCase{"missing file", "(missing file)", "", "is not a plug-in: no such file"},
        RefusalCase{"not a library", "(text file)", "", "is not a plug-in: not a 64-bit library"},
        RefusalCase{"no property list", "(no list)", "",
                    "no plug-in property list (PiPL) in the file"},
        RefusalCase{"another kind", "xgEA", "FEeA",
                    "kind is \"AeEF\", not a general plug-in (AEgx)"},
        RefusalCase{"another vendor", "MIB8dnik", "MIB9dnik", "has vendor \"9BIM\""},
        RefusalCase{"no 64-bit entry point", "4668", "5668", "no entry point for 64-bit Windows"},
        RefusalCase{"an entry point that is not exported", std::string("EntryPointFunc"),
                    std::string("EntryPointFund"),
                    "does not export its entry point EntryPointFund"}));

}  // namespace
