// Base64 as the debugging protocol carries bodies and screenshots (RFC 4648, with padding).
#pragma once

#include <string>
#include <string_view>

namespace lmv_runtime {

std::string base64Encode(std::string_view bytes);
// False on a character outside the alphabet or a length that is not a multiple of four.
bool base64Decode(std::string_view text, std::string* bytes);

}  // namespace lmv_runtime
