#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/com.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace lmv_platform {

namespace {
std::function<void(const std::u16string&)> testBrowser;
}  // namespace

void setBrowserForTesting(std::function<void(const std::u16string&)> browser) {
    testBrowser = std::move(browser);
}

void initComForThisThread() {}

void freeComText(void* text) {
    std::free(text);
}

char16_t* copyToComText(const std::u16string& text) {
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

// No browser to hand it to: the address goes to the diagnostic output, where a person (or a
// test) running the build without windows sees what a user would have been shown.
bool openInBrowser(const std::u16string& url) {
    if (testBrowser) {
        testBrowser(url);
        return true;
    }
    logLine("[LMV] open in browser %s", utf16ToUtf8(url).c_str());
    return false;
}

}  // namespace lmv_platform
