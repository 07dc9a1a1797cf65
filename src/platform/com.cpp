#include "platform/com.h"

namespace lmv_platform {

void initComForThisThread() {}

}  // namespace lmv_platform
