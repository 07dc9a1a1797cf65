/*
 * Reads the size from the HeadlessWindow behind the pointer; null leaves both outputs untouched.
 */
#include "platform/window.h"

namespace lmv_platform {

bool windowClientSize(void* window, int& width, int& height) {
    if (!window) return false;
    const auto* headless = static_cast<const HeadlessWindow*>(window);
    width = headless->width;
    height = headless->height;
    return true;
}

}  // namespace lmv_platform
