// Filled by the split-view work.
#include "host/split_view.h"

void syncSplitView(const PassContext&) {}

void requestSplitViewSync() {}
