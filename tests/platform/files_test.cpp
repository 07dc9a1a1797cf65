/*
 * Exercises the file helpers on real temporary folders: bounded reading, replacement that leaves
 * either the old or the new content, private directories, and the choice of the user's data
 * folders. Failures are provoked with a missing parent, a folder or file in the wrong place, or an
 * injected write fault. Checks on permission bits run only where kPosixFileModes says that they
 * mean something.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "support/scoped_fault.h"
#include "support/temp_folder.h"

namespace {

using lmv_platform::ReadStatus;
using lmv_test::readFile;
using lmv_test::ScopedEnvironment;
using lmv_test::TempFolder;
using lmv_test::writeFile;

TEST(ReadWholeFile, RefusesFilesAtTheLimit) {
    TempFolder temp;
    std::string text;
    EXPECT_EQ(lmv_platform::readWholeFile(temp / "absent", 100, &text), ReadStatus::Missing);
    writeFile(temp / "f", std::string(100, 'x'));
    // The limit is exclusive: 100 bytes are too many for a limit of 100 and fit a limit of 101.
    EXPECT_EQ(lmv_platform::readWholeFile(temp / "f", 100, &text), ReadStatus::TooLarge);
    EXPECT_EQ(lmv_platform::readWholeFile(temp / "f", 101, &text), ReadStatus::Ok);
    EXPECT_EQ(text, std::string(100, 'x'));
    EXPECT_EQ(lmv_platform::readWholeFile(temp.path(), 100, &text), ReadStatus::Failed)
        << "a folder is not a file";
}

TEST(ReplaceFileAtomically, WritesAnOwnerOnlyFileAndNoTemporary) {
    TempFolder temp;
    auto target = temp / "state.json";
    writeFile(target, "old");
    // The old file starts out readable by others, so finding 0600 afterwards shows that its mode
    // was not carried over.
    std::filesystem::permissions(target, static_cast<std::filesystem::perms>(0644));
    ASSERT_TRUE(lmv_platform::replaceFileAtomically(target, "new content"));
    EXPECT_EQ(readFile(target), "new content");
    if (lmv_test::kPosixFileModes) {
        EXPECT_EQ(lmv_test::fileMode(target), 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "state.json.tmp"));
}

TEST(ReplaceFileAtomically, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempFolder temp;
    auto target = temp / "state.json";
    writeFile(target, "old");
    {
        // The fault lasts until the end of this block, so the checks that follow use working files
        // again.
        auto failing = lmv_test::fileWritesFail();
        EXPECT_FALSE(lmv_platform::replaceFileAtomically(target, "new"));
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(std::filesystem::exists(temp / "state.json.tmp"));
}

TEST(ReplaceFileAtomically, FailsCleanlyWhenTheFolderIsMissing) {
    TempFolder temp;
    // Unlike createPrivateDirectory, the replacement does not make missing parents. The caller has
    // to create the folder first.
    EXPECT_FALSE(lmv_platform::replaceFileAtomically(temp / "no" / "state.json", "x"));
}

TEST(CreatePrivateDirectory, CreatesMissingParentsAndKeepsTheLastLevelPrivate) {
    TempFolder temp;
    EXPECT_TRUE(lmv_platform::createPrivateDirectory(temp / "a"));
    EXPECT_TRUE(lmv_platform::createPrivateDirectory(temp / "a")) << "existing is fine";
    if (lmv_test::kPosixFileModes) {
        EXPECT_EQ(lmv_test::fileMode(temp / "a"), 0700u);
    }
    // A fresh account's ~/.config does not exist yet: it is made, with ordinary rights.
    EXPECT_TRUE(lmv_platform::createPrivateDirectory(temp / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "b" / "c"));
    if (lmv_test::kPosixFileModes) {
        EXPECT_EQ(lmv_test::fileMode(temp / "b" / "c"), 0700u);
        // Only the last level is made private. A parent such as ~/.config is shared with other
        // programs and must not be closed to owner-only access just because it was missing.
        EXPECT_NE(lmv_test::fileMode(temp / "b"), 0700u);
    }
    // A plain file already has the name, so the call must fail and give a reason, unlike the
    // existing directory above, which counts as success.
    writeFile(temp / "file", "");
    std::string reason;
    EXPECT_FALSE(lmv_platform::createPrivateDirectory(temp / "file", &reason));
    EXPECT_FALSE(reason.empty());
    if (lmv_test::kPosixFileModes) {
        EXPECT_NE(reason.find("File exists"), std::string::npos) << reason;
    }
}

// One row of variables and the two folders expected from them. Null and "" are separate inputs,
// but both make the lookup move on to the next variable.
struct FolderCase {
    const char* primary;
    const char* xdg;
    const char* home;
    std::string appData;
    std::string localData;
};

TEST(UserFolders, FollowTheVariablesInOrder) {
    if (!lmv_test::kPosixFileModes)
        GTEST_SKIP() << "the XDG and HOME fallbacks are the Linux stand-in's";
    const FolderCase cases[] = {
        {"/p", "/x", "/h", "/p", "/p"},
        {nullptr, "/x", "/h", "/x", "/x"},
        {"", "", "/h", "/h/.config", "/h/.cache"},
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const FolderCase& c : cases) {
        // The primary value goes to both Windows variables, so the first row gives the same folder
        // twice. The results differ only at the HOME fallback, where /h becomes /h/.config and
        // /h/.cache.
        ScopedEnvironment a("APPDATA", c.primary), b("LOCALAPPDATA", c.primary);
        ScopedEnvironment x("XDG_CONFIG_HOME", c.xdg), y("XDG_CACHE_HOME", c.xdg);
        ScopedEnvironment h("HOME", c.home);
        EXPECT_EQ(lmv_platform::appDataFolder(), c.appData);
        EXPECT_EQ(lmv_platform::localDataFolder(), c.localData);
    }
}

}  // namespace
