// The page's messages and the host scripts they queue. Until the bridge answers them, a
// message is read and dropped, and there is nothing to run.
#include "panel/webui_state.h"

namespace lmv_webui {

void OnWebMessage(const std::u16string&) {}

void PumpPending() {}

}  // namespace lmv_webui
