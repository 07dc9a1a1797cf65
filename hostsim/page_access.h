// The web tools' page as tests and tools see it, through the development calls of our own
// web view runtime (never the plug-in's way in): evaluate a script, click an element, read
// its text, press a key, save a screenshot, size its viewport. The page lives in the runtime
// the plug-in loaded; hostsim finds the same library and waits for its answers while it
// keeps the host's idle calls and window messages going, as a modal wait in a real host does.
#pragma once

#include <string>

#include "pairing/json.h"

namespace hostsim {

// Puts `runtime` into the resources folder beside `plugin`, where the plug-in looks for its
// web view loader; false, with `problem`, when it cannot be copied.
bool installWebRuntime(const std::string& runtime, const std::string& plugin, std::string* problem);
// Where the page requests look for the runtime (the plug-in's resources folder).
void setWebRuntimeFolder(const std::string& pluginFile);

// The pairing code as the page shows it (its digits and spaces), or empty when there is no
// page of ours to read.
std::string pageShownCode();

// While the host makes no idle calls, its message loop still runs (a modal dialog's does):
// our runtime, which delivers where a build has no message loop, is pumped here instead.
void pumpPageRuntime();

// The page as it looks now, a PNG at `path`; false when there is no page of ours to picture.
bool savePageScreenshot(const std::string& path);

// A control request about the page ("pageEval", "pageClick", "pageText", "pageKey",
// "pageNavigate", "pageScreenshot", "pageTimings", "pageViewport"); empty when `op` is none
// of these.
std::string pageRequest(const std::string& op, const JsonValue& request);

}  // namespace hostsim
