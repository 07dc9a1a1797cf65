// The script the web view runs at the creation of every document (bridge_script.js, built
// into the plug-in).
#pragma once

#include <string>

namespace lmv_web_tools {

const std::u16string& bridgeScript();

}  // namespace lmv_web_tools
