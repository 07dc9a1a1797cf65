/*
 * Checks how a host's identity and paired phones survive on disk, by writing a settings file,
 * constructing a store over it and comparing the store's answers and the file's bytes afterwards.
 * The store takes its location from the environment when it is constructed, so a test prepares the
 * variables and the file first and calls load() last. Saves are triggered through
 * forgetAllPhones() or pair(), and scoped faults make reads, writes or random numbers fail for
 * part of a test. A second load() stands for a restart, since it can know only what reached the
 * disk. The last tests cover the key hash and the random hex text by themselves.
 */
#include "pairing/security_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>

#include "pairing/json.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/random.h"
#include "support/scoped_fault.h"
#include "support/temp_folder.h"

namespace {

using lmv_test::readFile;
using lmv_test::ScopedEnvironment;
using lmv_test::TempFolder;
using lmv_test::writeFile;

// Sixteen lower-case hex digits, the one form of host id that the load cases below accept
// unchanged.
const std::string kHostId = "0123456789abcdef";
const std::string kHash1 = std::string(64, 'a');
const std::string kHash2 = std::string(64, 'b');

class SecurityStoreTest : public testing::Test {
  protected:
    std::filesystem::path folder() const { return temp / "Lumivane"; }
    std::filesystem::path file() const { return folder() / "security.json"; }

    // Has to run before load(), because the store reads the file while it is being constructed.
    void writeSecurityFile(const std::string& content) {
        std::filesystem::create_directories(folder());
        writeFile(file(), content);
    }

    std::unique_ptr<SecurityStore> load() { return std::make_unique<SecurityStore>(); }

    // Reads the id from the file text independently of the store. The bracketed results can never
    // equal a 16-digit id, so a broken file fails the comparison with a readable reason.
    static std::string hostIdIn(const std::string& fileText) {
        JsonValue root;
        if (!parseJsonDocument(fileText, root)) return "(unparsable)";
        const JsonValue* id = root.find("hostId");
        return id ? id->text : "(none)";
    }

    // Members are initialised in declaration order, so temp has to stand before appData, whose
    // initialiser reads temp.path().
    TempFolder temp;
    ScopedEnvironment appData{"APPDATA", temp.path().c_str()};
};

TEST_F(SecurityStoreTest, FirstRunCreatesAPrivateFolderAndFile) {
    auto store = load();
    std::string text = readFile(file());
    // regex_match has to cover the whole text, so this also fixes the order of the two members and
    // rules out spaces or a final newline.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\{"hostId":"[0-9a-f]{16}","keys":\{\}\})")))
        << text;
    EXPECT_EQ(hostIdIn(text), store->hostId());
    if (lmv_test::kPosixFileModes) {
        EXPECT_EQ(lmv_test::fileMode(folder()), 0700u);
        EXPECT_EQ(lmv_test::fileMode(file()), 0600u);
    }
}

TEST_F(SecurityStoreTest, AValidFileIsKeptAsItIs) {
    // Keys come before hostId and there is an unknown member. A save would put hostId first and
    // drop "extra", so an unchanged text proves that loading saved nothing.
    std::string text =
        "{\"keys\":{\"" + kHash1 + "\":\"Pixel\"},\"hostId\":\"" + kHostId + "\",\"extra\":[1,2]}";
    writeSecurityFile(text);
    auto store = load();
    EXPECT_EQ(store->hostId(), kHostId);
    EXPECT_EQ(store->pairedDeviceNames(), std::vector<std::string>{"Pixel"});
    EXPECT_EQ(readFile(file()), text) << "a file with a valid host id is not rewritten on load";
}

// What loading makes of each kind of damaged file.
struct LoadCase {
    const char* why;
    std::string content;  // "(absent)" for no file
    // When false, the store must have made up a new id, which still has to match the 16-digit
    // form.
    bool keepsHostId;
    std::vector<std::string> devices;
    // Whether the file's bytes differ from content after loading. An absent file counts as
    // rewritten, since the new file's text is not "(absent)".
    bool rewritten;
    bool keptAside = false;  // a damaged file is renamed, never lost
};

// Names the case in test listings.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.why;
}

class SecurityFileLoadTest : public SecurityStoreTest,
                             public testing::WithParamInterface<LoadCase> {};

TEST_P(SecurityFileLoadTest, Loads) {
    const LoadCase& c = GetParam();
    if (c.content != "(absent)") writeSecurityFile(c.content);
    auto store = load();
    EXPECT_EQ(store->hostId() == kHostId, c.keepsHostId) << c.why;
    EXPECT_TRUE(std::regex_match(store->hostId(), std::regex("[0-9a-f]{16}"))) << c.why;
    EXPECT_EQ(store->pairedDeviceNames(), c.devices) << c.why;
    std::string after = readFile(file());
    EXPECT_EQ(after != c.content, c.rewritten) << c.why;
    if (c.rewritten) {
        // The id in memory and the id on disk must agree at once, otherwise the next start would
        // present a different host.
        EXPECT_EQ(hostIdIn(after), store->hostId()) << c.why;
    }
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with("security.json.bad-"))
            aside.push_back(entry.path());
    // ASSERT rather than EXPECT, because aside[0] below may be read only if the count is right.
    ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u) << c.why;
    if (c.keptAside) {
        EXPECT_EQ(readFile(aside[0]), c.content) << c.why;
    }
}

// Trailing spaces are legal JSON whitespace, so only the length decides the outcome. size must not
// be less than json.size(), or the unsigned subtraction wraps around.
std::string padded(const std::string& json, size_t size) {
    return json + std::string(size - json.size(), ' ');
}

// Built from kHostId and kHash1, so it has to stay below them: constants in one file are
// initialised from top to bottom.
const std::string kGoodFile =
    "{\"hostId\":\"" + kHostId + "\",\"keys\":{\"" + kHash1 + "\":\"Pixel\"}}";

// Three outcomes are told apart. Content that is too long or does not parse to an object is set
// aside and replaced: 1048576 bytes is refused, 1048575 is read. An object with an unusable host
// id gets a new id and is rewritten, but its pairings stay and no copy is kept. Unusable keys are
// passed over while the file stays untouched, so in the last case only "Galaxy" is listed.
INSTANTIATE_TEST_SUITE_P(
    Files, SecurityFileLoadTest,
    testing::Values(
        LoadCase{"absent", "(absent)", false, {}, true},
        LoadCase{"1 MiB is not read", padded(kGoodFile, 1048576), false, {}, true, true},
        LoadCase{"1 MiB - 1 is read", padded(kGoodFile, 1048575), true, {"Pixel"}, false},
        LoadCase{"text after the closing brace", kGoodFile + "x", false, {}, true, true},
        LoadCase{"empty file", "", false, {}, true, true},
        LoadCase{"root is an array", "[" + kGoodFile + "]", false, {}, true, true},
        LoadCase{"upper-case host id keeps keys",
                 "{\"hostId\":\"0123456789ABCDEF\",\"keys\":{\"" + kHash1 + "\":\"Pixel\"}}",
                 false,
                 {"Pixel"},
                 true},
        LoadCase{"15-digit host id keeps keys",
                 "{\"hostId\":\"0123456789abcde\",\"keys\":{\"" + kHash1 + "\":\"Pixel\"}}",
                 false,
                 {"Pixel"},
                 true},
        LoadCase{"17-digit host id keeps keys",
                 "{\"hostId\":\"0123456789abcdef0\",\"keys\":{\"" + kHash1 + "\":\"Pixel\"}}",
                 false,
                 {"Pixel"},
                 true},
        LoadCase{"numeric host id", "{\"hostId\":1234,\"keys\":{}}", false, {}, true},
        LoadCase{"keys as an array",
                 "{\"hostId\":\"" + kHostId + "\",\"keys\":[\"Pixel\"]}",
                 true,
                 {},
                 false},
        LoadCase{"key entries of other kinds are skipped",
                 "{\"hostId\":\"" + kHostId + "\",\"keys\":{\"" + kHash1 + "\":5,\"" + kHash2 +
                     "\":\"Galaxy\",\"c\":null}}",
                 true,
                 {"Galaxy"},
                 false}));

TEST_F(SecurityStoreTest, TheNextSaveWritesOnlyHostIdAndKeys) {
    writeSecurityFile("{\"version\":3,\"hostId\":\"" + kHostId + "\",\"keys\":{\"" + kHash1 +
                      "\":\"Pixel\"},\"zzz\":{}}");
    auto store = load();
    // Used as a way to force a save. The members "version" and "zzz" are gone afterwards, though
    // loading had accepted them.
    store->forgetAllPhones();
    EXPECT_EQ(readFile(file()), "{\"hostId\":\"" + kHostId + "\",\"keys\":{}}");
}

TEST_F(SecurityStoreTest, EqualDeviceNamesAreStoredUnderTheirOwnHashes) {
    writeSecurityFile("{\"hostId\":\"" + kHostId + "\",\"keys\":{\"" + kHash2 + "\":\"Pixel\",\"" +
                      kHash1 + "\":\"Pixel\"}}");
    auto store = load();
    store->renewCode();
    // The file already holds two phones called Pixel. This third one gets a key of its own, hence
    // a third hash, instead of replacing an entry with the same name.
    EXPECT_EQ(store->pair("10.0.0.2", store->currentCode(), "", "Pixel").status, 200);
    std::string text = readFile(file());
    EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 5) << text;  // hostId, keys, 3 keys
    EXPECT_THAT(text, testing::StartsWith("{\"hostId\":\"" + kHostId + "\",\"keys\":{\""));
    // Three stored entries yield one name, so equal names are merged in the list only, not in the
    // file.
    EXPECT_EQ(store->pairedDeviceNames(), std::vector<std::string>{"Pixel"});
}

TEST_F(SecurityStoreTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    writeSecurityFile(kGoodFile);
    auto store = load();
    {
        // Writes fail only while this object lives. The inner block ends it, so the second save
        // further down can succeed.
        auto failing = lmv_test::fileWritesFail();
        store->forgetAllPhones();
    }
    EXPECT_EQ(readFile(file()), kGoodFile);
    EXPECT_FALSE(std::filesystem::exists(folder() / "security.json.tmp"));
    // The in-memory state is not lost: the next save writes it.
    store->forgetAllPhones();
    EXPECT_EQ(readFile(file()), "{\"hostId\":\"" + kHostId + "\",\"keys\":{}}");
}

TEST_F(SecurityStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    writeSecurityFile(kGoodFile);
    // Created before load(), since the first expected message is logged during construction.
    lmv_platform::LogCapture log;
    // Held in an optional so that the fault can be ended in the middle of the test with reset(),
    // without closing the scope of store and log.
    std::optional<lmv_test::ScopedFault> unreadable;
    unreadable.emplace([] { lmv_platform::setFileReadFailsForTesting(true); },
                       [] { lmv_platform::setFileReadFailsForTesting(false); });
    auto store = load();
    EXPECT_TRUE(log.contains("could not be read; pairings made now are kept in memory"));
    store->renewCode();
    // Pairing still answers 200 although nothing can be saved: the phone is usable now and its
    // entry waits in memory.
    EXPECT_EQ(store->pair("10.0.0.3", store->currentCode(), "", "Galaxy").status, 200);
    EXPECT_EQ(readFile(file()), kGoodFile) << "every pairing in the file survives";
    EXPECT_TRUE(log.contains("Could not save pairings to"));

    // Readable again: the file's identity and pairings come back, joined by today's.
    unreadable.reset();
    store->renewCode();
    // Once this pairing has been saved, the store has taken over the id from the file in place of
    // the one it started with, and the file holds Pixel from before, Galaxy from memory and Tablet
    // from now.
    EXPECT_EQ(store->pair("10.0.0.4", store->currentCode(), "", "Tablet").status, 200);
    EXPECT_EQ(store->hostId(), kHostId);
    EXPECT_EQ(hostIdIn(readFile(file())), kHostId);
    // A fresh store sees only the disk, so the three names prove what was written and not what the
    // first store remembers.
    auto reloaded = load();
    EXPECT_THAT(reloaded->pairedDeviceNames(),
                testing::UnorderedElementsAre("Galaxy", "Pixel", "Tablet"));
}

TEST_F(SecurityStoreTest, SaveFailuresAreLoggedOncePerReason) {
    auto store = load();
    // Starts after load(), so the counts cover only the saves made below.
    lmv_platform::LogCapture log;
    std::optional<lmv_test::ScopedFault> full;
    full.emplace([] { lmv_platform::setFileWriteFailsForTesting(true); },
                 [] { lmv_platform::setFileWriteFailsForTesting(false); });
    store->forgetAllPhones();
    store->forgetAllPhones();
    // The system's words for a full disk differ between the builds; the step does not.
    EXPECT_EQ(log.count("[LMV] Could not save pairings to " + file().string() +
                        ": cannot write temporary file: "),
              1u);
    if (lmv_test::kPosixFileModes) {
        EXPECT_EQ(log.count(": cannot write temporary file: No space left on device (28)"), 1u);
    }
    full.reset();
    // A successful save ends the silence about the earlier failure, so the next failure is logged
    // again.
    store->forgetAllPhones();
    {
        auto failing = lmv_test::fileWritesFail();
        store->forgetAllPhones();
    }
    // Three saves failed but two lines are expected: one for the first two together, one for the
    // failure after the success.
    EXPECT_EQ(log.count("[LMV] Could not save pairings"), 2u) << "again after a success";
}

TEST_F(SecurityStoreTest, TheHomeFallbackFolderIsCreatedSoTheIdentityLasts) {
    if (!lmv_test::kPosixFileModes) GTEST_SKIP() << "the HOME fallback is the Linux stand-in's";
    // The fixture has pointed APPDATA at the temp folder, so it must be overridden here before the
    // fallback comes into play.
    ScopedEnvironment noAppData("APPDATA", nullptr);
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", nullptr);
    std::filesystem::path home = temp / "home";
    // Only home itself is created. The store has to make both .config and Lumivane beneath it.
    std::filesystem::create_directories(home);
    ScopedEnvironment homeVar("HOME", home.c_str());
    auto first = load();
    EXPECT_TRUE(std::filesystem::exists(home / ".config" / "Lumivane" / "security.json"));
    // Without a written file each load would draw a new random id, so equal ids show that the
    // second store read the first one's file.
    EXPECT_EQ(load()->hostId(), first->hostId());
}

TEST_F(SecurityStoreTest, WithoutAnyUserFolderTheFileLiesUnderTheCurrentFolder) {
    ScopedEnvironment noAppData("APPDATA", nullptr);
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment noHome("HOME", nullptr);
    auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is changed only around load() and put
    // back before the checks.
    std::filesystem::current_path(temp.path());
    auto store = load();
    std::filesystem::current_path(previous);
    EXPECT_EQ(store->filePath(), std::filesystem::path(".") / "Lumivane" / "security.json");
    // The store's path is relative, but it was resolved while temp was the current folder, so it
    // names the same file as file().
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(SecurityStoreTest, AnOverlongAppDataFallsBackToTheCurrentFolder) {
    // The outcome is the same as with no user folder at all: the long value is dropped as a whole,
    // not shortened.
    std::string longFolder(520, 'x');
    ScopedEnvironment overlong("APPDATA", longFolder.c_str());
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    auto store = load();
    std::filesystem::current_path(previous);
    EXPECT_EQ(store->filePath(), std::filesystem::path(".") / "Lumivane" / "security.json");
}

// Pins the exact digest. A different prefix or upper-case output would make the hashes in existing
// files stop matching the same keys.
TEST(KeyHash, IsSha256OfTheFixedPrefixAndTheKeyInLowerCaseHex) {
    EXPECT_EQ(hashPairingKey("0123456789abcdef0123456789abcdef"),
              "430f2bbfb588a79c7290b39c995c7cf5dd3a6d9fa2970abef23eeb931101935d");
}

TEST(RandomHex, GivesTwoLowerCaseDigitsPerByte) {
    // Zero bytes must give an empty text, for which find_first_not_of also returns npos.
    for (size_t bytes : {0u, 8u, 16u}) {
        std::string hex = randomHex(bytes);
        EXPECT_EQ(hex.size(), bytes * 2);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
    // Two draws of 16 bytes agree by chance once in 2^128, so equality means the generator repeats
    // itself.
    EXPECT_NE(randomHex(16), randomHex(16));
}

TEST(RandomHex, IsEmptyWhenTheSystemGeneratorFails) {
    auto failing = lmv_test::randomSource();
    // Failure is reported as an empty text, never as a shorter or predictable one, so callers have
    // to test for empty before using the result.
    EXPECT_EQ(randomHex(16), "");
}

}  // namespace
