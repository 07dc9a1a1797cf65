// Without a window system the panel's container is a token; the window requests answer that
// there are no windows to work on.
#include "hostsim/panel_window.h"

namespace hostsim {

namespace {

int token;  // stands for the panel's window

}  // namespace

AegpWindow panelContainerWindow() {
    return &token;
}

void pumpWindowMessages() {}

std::string panelWindowRequest(const std::string& op, const JsonValue&) {
    if (op.rfind("panel", 0) != 0 || op == "panel") return {};
    return "{\"ok\":false,\"error\":\"this hostsim has no windows: the panel writes [LMV Panel] "
           "lines instead\"}";
}

void destroyPanelWindow() {}

std::string panelShownCode() {
    return {};
}

}  // namespace hostsim
