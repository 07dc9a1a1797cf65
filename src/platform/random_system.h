// What each system supplies to the random service (random_posix.cpp, win/random_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lmv_platform {

// Every byte from the system's generator, or false.
bool systemGeneratorBytes(void* buffer, size_t size);
// This process's number, to vary the weak draw between processes.
uint32_t processNumber();

}  // namespace lmv_platform
