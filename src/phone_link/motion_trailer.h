// The optional trailer a phone may append to a motion datagram, after the 25 bytes every
// receiver reads: it numbers the datagrams and stamps when the phone sent each, so the
// receiver can tell loss, reordering and jitter. Receivers that know nothing of it read the
// first 25 bytes as always.
//
// offset 25: 'L' 'Q' (the marker), 27: version 1, 28: sequence (uint32, little-endian, +1
// per datagram), 32: send time in microseconds of the phone's own monotonic clock (uint64,
// little-endian). 40 bytes in all; a datagram with another marker or version has no trailer.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kMotionTrailerOffset = 25;
inline constexpr size_t kMotionTrailerBytes = 15;
inline constexpr size_t kMotionDatagramWithTrailerBytes =
    kMotionTrailerOffset + kMotionTrailerBytes;
inline constexpr uint8_t kMotionTrailerVersion = 1;

struct MotionTrailer {
    uint32_t sequence = 0;
    uint64_t sendMicros = 0;
};

// Reads the trailer of a datagram of `size` bytes; false when it has none.
inline bool readMotionTrailer(const unsigned char* datagram, size_t size, MotionTrailer* out) {
    if (size < kMotionDatagramWithTrailerBytes) return false;
    const unsigned char* t = datagram + kMotionTrailerOffset;
    if (t[0] != 'L' || t[1] != 'Q' || t[2] != kMotionTrailerVersion) return false;
    uint32_t sequence = 0;
    for (int i = 3; i >= 0; --i) sequence = sequence << 8 | t[3 + i];
    uint64_t micros = 0;
    for (int i = 7; i >= 0; --i) micros = micros << 8 | t[7 + i];
    *out = {sequence, micros};
    return true;
}

// Writes the trailer after a datagram's 25 bytes (the buffer holds 40).
inline void writeMotionTrailer(unsigned char* datagram, const MotionTrailer& trailer) {
    unsigned char* t = datagram + kMotionTrailerOffset;
    t[0] = 'L';
    t[1] = 'Q';
    t[2] = kMotionTrailerVersion;
    for (int i = 0; i < 4; ++i) t[3 + i] = static_cast<unsigned char>(trailer.sequence >> (8 * i));
    for (int i = 0; i < 8; ++i)
        t[7 + i] = static_cast<unsigned char>(trailer.sendMicros >> (8 * i));
}
