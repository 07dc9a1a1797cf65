/*
 * Measures a window's client area through GetClientRect; on failure width and height keep their
 * old values.
 */
#include <windows.h>

#include "platform/window.h"

namespace lmv_platform {

bool windowClientSize(void* window, int& width, int& height) {
    RECT client{};
    if (!window || !GetClientRect(static_cast<HWND>(window), &client)) return false;
    width = client.right - client.left;
    height = client.bottom - client.top;
    return true;
}

}  // namespace lmv_platform
