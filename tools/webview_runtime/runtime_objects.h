// The objects the caller holds: the environment (one browser), and per page its controller,
// web view and settings.
#pragma once

#include <memory>

#include "tools/webview_runtime/browser_session.h"
#include "tools/webview_runtime/com_object.h"

namespace lmv_runtime {

// A new environment over a browser that has answered; the caller owns the one reference.
Environment* makeEnvironment(std::shared_ptr<BrowserSession> browser);

}  // namespace lmv_runtime
