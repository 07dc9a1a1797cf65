// The host's property model over hostsim's layer streams: a layer's Transform and Camera
// Options groups, their properties (values, keyframes, interpolation) by display name and
// match name, and undo groups. Built on the object model's classes.
#pragma once

#include <duktape.h>

namespace hostsim {

// Run after installObjectModel, before the language is restricted.
void installPropertyModel(duk_context* ctx);

}  // namespace hostsim
