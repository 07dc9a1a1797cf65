// Random bytes from the system generator.
#pragma once

#include <cstddef>

namespace lmv_platform {

// Fills `buffer` from the kernel's generator; false when it cannot deliver every byte.
// Callers that hand out secrets must treat false as "no secret can be made".
bool systemRandomBytes(void* buffer, size_t size);

// A predictable stand-in for when the system generator fails: seeded from the process id
// and a high-resolution counter. Never use it for secrets.
void weakRandomBytes(void* buffer, size_t size);

// Replaces the generator behind systemRandomBytes (null restores it): tests use a seeded
// source for statistics and a failing one for the error paths. Set it before threads start.
using RandomSource = bool (*)(void* buffer, size_t size);
void setRandomSourceForTesting(RandomSource source);

}  // namespace lmv_platform
