#include "tools/webview_runtime/delivery.h"

#include <deque>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace lmv_runtime {

namespace {

std::mutex queueLock;
std::deque<std::function<void()>> queue;  // guarded by queueLock

#if defined(_WIN32)
constexpr UINT kDeliverMessage = WM_APP + 1;
HWND deliveryWindow = nullptr;

LRESULT CALLBACK deliveryProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kDeliverMessage) {
        runDeliveries();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}
#endif

}  // namespace

void bindCreatingThread() {
#if defined(_WIN32)
    if (deliveryWindow) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = deliveryProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumivaneWebViewRuntimeDelivery";
    RegisterClassW(&windowClass);
    deliveryWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, windowClass.hInstance, nullptr);
#endif
}

void deliverOnCreatingThread(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queue.push_back(std::move(work));
    }
#if defined(_WIN32)
    if (deliveryWindow) PostMessageW(deliveryWindow, kDeliverMessage, 0, 0);
#endif
}

void runDeliveries() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> hold(queueLock);
            if (queue.empty()) return;
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
    }
}

}  // namespace lmv_runtime
