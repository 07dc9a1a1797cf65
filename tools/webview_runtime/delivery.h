// Callbacks reach the caller on the thread that made the environment, as WebView2 delivers
// them. The protocol's reader thread hands its work here; on Windows a message-only window
// made on the creating thread carries it over, and where there is no message loop the host's
// idle call runs the runtime's exported pump.
#pragma once

#include <functional>

namespace lmv_runtime {

// Remembers the calling thread as the one deliveries run on (and on Windows makes its
// window there). Called at each environment's creation.
void bindCreatingThread();
// Queues `work` for the creating thread. Any thread.
void deliverOnCreatingThread(std::function<void()> work);
// Runs what is queued, including what that queues. Creating thread only.
void runDeliveries();

}  // namespace lmv_runtime
