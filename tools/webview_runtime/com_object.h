// The runtime's objects count their references as every COM object of ours does.
#pragma once

#include "web_tools/com_object.h"

namespace lmv_runtime {

using namespace lmv_webview2;

}  // namespace lmv_runtime
