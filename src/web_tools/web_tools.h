// The web tools (the camera tools page) inside the panel, and their bridge into the host.
#pragma once

#include <functional>
#include <string>

#include "host/aegp.h"

namespace lmv_web_tools {

using Completion = std::function<void(bool ok, const std::u16string& message)>;

// Starts the web tools in `parent`. True: the start is under way and `done` will be called
// once later. False: they cannot start; `error` says why, for the user.
bool Attach(AegpWindow parent, Completion done, std::u16string& error);
// Takes the web tools down; a pending completion is never called.
void Detach();
// Fits the web view to its parent window.
void ResizeToParent();
// Opens an http:// or https:// address in the user's browser; anything else is ignored.
void OpenExternal(const std::u16string& url);
// The folder shipped beside the plug-in with the page, its host script and the loader.
std::string ResourcesFolder();
// Tests put their own resources folder (page, host script, loader) in its place.
void setResourcesFolderForTesting(const std::string& folder);
// A whole text file, without a leading UTF-8 byte-order mark; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Runs the scripts the page queued for the host; nothing when the queue is empty.
void PumpPending();
// True when the page queued scripts that the next PumpPending() runs.
bool JobsWaiting();

}  // namespace lmv_web_tools
