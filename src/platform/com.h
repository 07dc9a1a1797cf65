// The component system some platform services need on the calling thread (the Windows
// imaging component). Nothing to do on Linux.
#pragma once

namespace lmv_platform {

// Initialises it for the calling thread as a single-threaded apartment; failures are left
// for the services that need it to report.
void initComForThisThread();

}  // namespace lmv_platform
