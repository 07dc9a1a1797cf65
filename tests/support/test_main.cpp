// Test programs that touch the process-wide security store run with their own per-user
// folders, so no test reads or writes the real user's pairing file.
#include <gtest/gtest.h>

#include "support/temp_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    lmv_test::TempFolder userFolders;
    std::string folder = userFolders.path().string();
    lmv_test::setEnvironment("APPDATA", folder.c_str());
    lmv_test::setEnvironment("LOCALAPPDATA", folder.c_str());
    return RUN_ALL_TESTS();
}
