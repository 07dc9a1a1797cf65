// The window the host gives the plug-in's workspace panel, and what tests and tools can do
// with it through the control channel. On Windows it is a real, resizable top-level window
// (as a floating panel is); without a window system it is a token and the panel's view
// writes lines instead.
#pragma once

#include <string>

#include "host/aegp.h"
#include "pairing/json.h"

namespace hostsim {

// The panel's container window, made on first use.
AegpWindow panelContainerWindow();
// Delivers the window messages that are waiting (timers, painting); the main loop calls it.
void pumpWindowMessages();
// A control request about the panel's windows ("panelResize", "panelChildren",
// "panelPress", "panelClickRow", "panelScreenshot", "panelPixel"); empty when `op` is
// none of these.
std::string panelWindowRequest(const std::string& op, const JsonValue& request);
void destroyPanelWindow();
// The pairing code as the native panel's window shows it; empty where there is no window
// (the panel without windows writes it as a line instead).
std::string panelShownCode();

}  // namespace hostsim
