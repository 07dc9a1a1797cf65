// The host's main thread as a message loop. On Windows the host pumps real window messages,
// and components post to windows of their own. Where there is no message loop (the Linux
// build), a component loaded into the process (a web view runtime) hands its delivery
// function here instead, and the host's idle call runs it first: what it delivers then runs
// on the main thread, as it would from a window message.
#pragma once

namespace lmv_platform {

using MessagePump = void (*)();

// Adds a delivery function; the same one twice counts once. Main thread only.
void addMessagePump(MessagePump pump);
// Runs every delivery function, in the order they were added. Main thread only.
void pumpMessages();

// For a component whose worker threads hand work to the main thread: `run` is called on the
// thread that made the wake-up, soon after any thread calls wakeThread. On Windows that is a
// message-only window of that thread (the host's message loop dispatches it); elsewhere there
// is no loop to wake, and the component's pump (added above) runs the work instead.
using ThreadWakeup = void*;
ThreadWakeup makeThreadWakeup(void (*run)());
// Any thread; a null wake-up does nothing.
void wakeThread(ThreadWakeup wakeup);

}  // namespace lmv_platform
