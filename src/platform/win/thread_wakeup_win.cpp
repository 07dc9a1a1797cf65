// clang-format off
#include <windows.h>
// clang-format on

#include "platform/message_pump.h"

namespace lmv_platform {

namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"LumivaneThreadWakeup";

LRESULT CALLBACK wakeupProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kWakeMessage) {
        // The user data is zero until makeThreadWakeup stores the function, hence the null check.
        auto run = reinterpret_cast<void (*)()>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (run) run();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

// Call this on the thread to be woken: a window's messages go to the thread that created it, and
// run executes there when that thread dispatches them. A null result means no window was created,
// and wakeThread then does nothing.
ThreadWakeup makeThreadWakeup(void (*run)()) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = wakeupProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // a second registration fails harmlessly
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(run));
    return window;
}

void wakeThread(ThreadWakeup wakeup) {
    // Posting returns at once, without waiting for run, and works from any thread.
    if (wakeup) PostMessageW(static_cast<HWND>(wakeup), kWakeMessage, 0, 0);
}

}  // namespace lmv_platform
