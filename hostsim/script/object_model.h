// The host's scripting object model over hostsim's project: `app`, its project, the items,
// layers, the viewer and its views, as the plug-in's scripts use them.
#pragma once

#include <duktape.h>

namespace hostsim {

// Defines the model's globals in a new engine.
void installObjectModel(duk_context* ctx);

}  // namespace hostsim
