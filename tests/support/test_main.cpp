// Test programs that touch the process-wide security store run with their own per-user
// folders, so no test reads or writes the real user's pairing file.
#include <gtest/gtest.h>

#include "support/temp_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    lmv_test::TempFolder userFolders;
    setenv("APPDATA", userFolders.path().c_str(), 1);
    setenv("LOCALAPPDATA", userFolders.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
