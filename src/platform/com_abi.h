// How the component system's calls and texts look on this platform, for interfaces laid out
// as COM lays them out (our WebView2 declarations).
#pragma once

// The COM calling convention; x64 has one, so only a 32-bit Windows build needs it named.
#if defined(_WIN32) && !defined(_WIN64)
#define LMV_COM_CALL __stdcall
#else
#define LMV_COM_CALL
#endif

namespace lmv_platform {

// One UTF-16 unit of a zero-terminated text crossing such an interface: the system's wide
// character on Windows, char16_t (the same size) elsewhere.
#if defined(_WIN32)
using ComWideChar = wchar_t;
#else
using ComWideChar = char16_t;
#endif

}  // namespace lmv_platform
