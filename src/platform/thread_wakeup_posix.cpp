#include "platform/message_pump.h"

namespace lmv_platform {

// No message loop to wake: the component's own pump, run from the host's idle call, does it.
ThreadWakeup makeThreadWakeup(void (*)()) {
    return nullptr;
}

void wakeThread(ThreadWakeup) {}

}  // namespace lmv_platform
