// The component system some platform services need on the calling thread (the Windows
// imaging component). Nothing to do on Linux.
#pragma once

#include <functional>
#include <string>

namespace lmv_platform {

// Initialises it for the calling thread as a single-threaded apartment; failures are left
// for the services that need it to report.
void initComForThisThread();
// Frees a text the component system allocated for us (a WebView2 version string).
void freeComText(void* text);
// A zero-terminated copy of `text` in the component system's memory, for a caller to free
// with freeComText (what a WebView2 runtime hands out); null when there is no memory.
char16_t* copyToComText(const std::u16string& text);

// Opens a web page in the user's browser (Windows: the shell's "open"). Elsewhere there is
// no browser to hand it to: the line "[LMV] open in browser <url>", and false.
bool openInBrowser(const std::u16string& url);
// Tests take the addresses instead of the browser (or the line); null gives them back.
void setBrowserForTesting(std::function<void(const std::u16string&)> browser);

}  // namespace lmv_platform
