// The size of a window the plug-in was given. Where there are no windows (the Linux build),
// a window is a HeadlessWindow record that its owner keeps at the size a user would see.
#pragma once

namespace lmv_platform {

struct HeadlessWindow {
    int width = 0;
    int height = 0;
};

// The window's client area; false when there is no window or the system cannot tell.
bool windowClientSize(void* window, int& width, int& height);

}  // namespace lmv_platform
