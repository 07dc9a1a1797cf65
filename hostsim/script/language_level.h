// The host's scripting language is ECMAScript 3 with the host's object model; the engine
// here speaks a later edition. These bring it down to the host's level, so that a script
// using what the host lacks fails here as it would there.
#pragma once

#include <duktape.h>

#include <string_view>

namespace hostsim {

// Removes the library features the host lacks (JSON, the ES5 array, object, function,
// string and date additions, and everything later). Run after the object model is built:
// the model keeps its own references to what it uses.
void restrictToHostLanguage(duk_context* ctx);

// True when the script writes a getter or setter in an object literal ({ get x() {} }),
// which the host's parser refuses. Strings and comments are not looked into.
bool usesAccessorLiteral(std::string_view source);

}  // namespace hostsim
