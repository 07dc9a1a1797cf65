// A Windows command line from separate arguments, as the C runtime (and Wine, for a Unix
// program it starts) splits it again.
#pragma once

#include <string>
#include <vector>

namespace lmv_platform {

std::u16string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace lmv_platform
