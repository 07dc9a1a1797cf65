// The page's half of the web messages, run in every document before any other script.
#pragma once

namespace lmv_runtime {

// The binding Chromium adds to every document; the shim takes it out of the page's sight.
inline constexpr char kMessageBinding[] = "__lmvRuntimePost";
// The function the shim leaves for deliveries: it takes a JSON text.
inline constexpr char kDeliverFunction[] = "__lmvRuntimeDeliver";

const char* pageShim();

}  // namespace lmv_runtime
