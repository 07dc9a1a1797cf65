// How a library marks the one symbol it exports: a DLL export on Windows, default
// visibility elsewhere (the library's version script hides everything else).
#pragma once

#if defined(_WIN32)
#define LMV_EXPORT __declspec(dllexport)
#else
#define LMV_EXPORT __attribute__((visibility("default")))
#endif
