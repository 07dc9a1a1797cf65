// The scriptable loader's controls, reached in the very module the plug-in loaded, and a
// resources folder laid out as shipped around it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/utf.h"
#include "tests/support/temp_folder.h"
#include "web_tools/web_tools.h"

namespace lmv_test {

struct LoaderControls {
    explicit LoaderControls(const std::filesystem::path& file) {
        if (!library.open(lmv_platform::pathToUtf8(file), nullptr)) return;
        script = reinterpret_cast<decltype(script)>(library.symbol("lmvLoaderScript"));
        calls = reinterpret_cast<decltype(calls)>(library.symbol("lmvLoaderCalls"));
        deliver = reinterpret_cast<decltype(deliver)>(library.symbol("lmvLoaderDeliver"));
        held = reinterpret_cast<decltype(held)>(library.symbol("lmvLoaderHeldReferences"));
        navigate = reinterpret_cast<decltype(navigate)>(library.symbol("lmvLoaderNavigate"));
        newWindow = reinterpret_cast<decltype(newWindow)>(library.symbol("lmvLoaderNewWindow"));
        message = reinterpret_cast<decltype(message)>(library.symbol("lmvLoaderMessage"));
        messageFrom =
            reinterpret_cast<decltype(messageFrom)>(library.symbol("lmvLoaderMessageFrom"));
        handlersHeld =
            reinterpret_cast<decltype(handlersHeld)>(library.symbol("lmvLoaderHandlersHeld"));
    }
    lmv_platform::DynamicLibrary library;
    void (*script)(const char*) = nullptr;
    const char* (*calls)() = nullptr;
    int (*deliver)(int) = nullptr;
    int (*held)() = nullptr;
    int (*navigate)(const char*) = nullptr;
    int (*newWindow)(const char*) = nullptr;
    void (*message)(const char*) = nullptr;
    void (*messageFrom)(const char* source, const char* json) = nullptr;
    int (*handlersHeld)() = nullptr;
};

// The page (unless told), a host script (by default a stand-in with a byte-order mark) and
// a copy of `loaderFile` (none when null) in `folder`, which the plug-in then takes as its
// resources folder.
inline std::unique_ptr<LoaderControls> installResources(const std::filesystem::path& folder,
                                                        const char* loaderFile, bool page = true,
                                                        const std::string& hostScript =
                                                            "\xEF\xBB\xBF"
                                                            "function lmvStr(v) {}") {
    std::filesystem::create_directories(folder / "ui");
    std::filesystem::create_directories(folder / "jsx");
    if (page) writeFile(folder / "ui/index.html", "<!doctype html><title>tools</title>");
    writeFile(folder / "jsx/hostscript.jsx", hostScript);
    std::unique_ptr<LoaderControls> controls;
    if (loaderFile) {
        std::filesystem::copy_file(loaderFile, folder / "WebView2Loader.dll");
        controls = std::make_unique<LoaderControls>(folder / "WebView2Loader.dll");
    }
    lmv_web_tools::setResourcesFolderForTesting(lmv_platform::pathToUtf8(folder));
    return controls;
}

}  // namespace lmv_test
