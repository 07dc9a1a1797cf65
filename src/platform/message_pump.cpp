#include "platform/message_pump.h"

#include <algorithm>
#include <vector>

namespace lmv_platform {

namespace {
// Added once per component for the life of the process (components stay loaded).
std::vector<MessagePump>& pumps() {
    static std::vector<MessagePump> all;
    return all;
}
}  // namespace

void addMessagePump(MessagePump pump) {
    if (pump && std::find(pumps().begin(), pumps().end(), pump) == pumps().end())
        pumps().push_back(pump);
}

void pumpMessages() {
    // By index: a delivery may add a pump.
    for (size_t i = 0; i < pumps().size(); ++i) pumps()[i]();
}

}  // namespace lmv_platform
