// A parent window for the web view in tests, of a chosen client size: a record where the
// build has no windows, a message-only window on Windows (no display needed).
#pragma once

#include "platform/window.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace lmv_test {

class TestWindow {
  public:
    TestWindow(int width, int height) {
#if defined(_WIN32)
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
#else
        window_ = {width, height};
#endif
    }
    ~TestWindow() {
#if defined(_WIN32)
        DestroyWindow(window_);
#endif
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void* handle() {
#if defined(_WIN32)
        return window_;
#else
        return &window_;
#endif
    }
    void resize(int width, int height) {
#if defined(_WIN32)
        SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
#else
        window_ = {width, height};
#endif
    }

  private:
#if defined(_WIN32)
    HWND window_ = nullptr;
#else
    lmv_platform::HeadlessWindow window_;
#endif
};

}  // namespace lmv_test
