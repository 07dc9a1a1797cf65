#include <objbase.h>

#include "platform/com.h"

namespace lmv_platform {

void initComForThisThread() {
    // No matching uninitialise: the apartment lives as long as the host's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

}  // namespace lmv_platform
