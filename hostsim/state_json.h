// The host's state as JSON for the control channel.
#pragma once

#include <string>

namespace hostsim {

// {"activeItem":..., "items":[...], "menu":[...], "registrations":[...], "panel":{...}}
std::string stateJson();
// Suites still held, memory and stream handles alive.
std::string handlesJson();

}  // namespace hostsim
