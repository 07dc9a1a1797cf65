// Filled by the timeline work (scripts through the host's script runner); until then phones'
// timeline actions stay in the server's mailbox and GET /timeline reports its defaults.
#include "host/timeline_control.h"

void processTimeline() {}
