// What one main pass found: the active composition and its current time.
#pragma once

#include "host/aegp.h"

struct PassContext {
    AegpItemH item = nullptr;
    AegpCompH comp = nullptr;
    AegpTime time{0, 1};
};
