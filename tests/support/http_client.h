// A bare TCP client for tests: sends raw request bytes and reads raw answer bytes, so tests
// see exactly what a phone would.
#pragma once

#include <cstdint>
#include <string>

namespace lmv_test {

// Connected socket to host:port (IPv4 or IPv6 text), or -1.
int connectTo(uint16_t port, const std::string& host = "127.0.0.1");

// Connected socket from a loopback `source` address (127.x.y.z) to 127.0.0.1:port, so one
// test can be many phones; with `receiveBuffer`, its receive buffer is set that small first.
int connectFrom(uint16_t port, const std::string& source, int receiveBuffer = 0);

// Sends `request` on a new connection and returns everything read until the server closes
// (or `timeoutMs` passes without data).
std::string exchange(uint16_t port, const std::string& request,
                     const std::string& host = "127.0.0.1", int timeoutMs = 3000);

// Reads from `fd` until `count` bytes have arrived in total in `buffer`, the peer closes, or
// `timeoutMs` passes. Returns what `buffer` holds.
std::string& readAtLeast(int fd, std::string& buffer, size_t count, int timeoutMs = 3000);
// How a read to the end ended: the peer closed (in order or by a reset), or time ran out.
// A read that returns nothing tells neither; tests that judge a close use this.
enum class ReadEnd { Closed, TimedOut };
ReadEnd readUntilClosed(int fd, std::string& buffer, int timeoutMs = 3000);
// Reads until `marker` appears in `buffer` (or close / time-out).
bool readUntil(int fd, std::string& buffer, const std::string& marker, int timeoutMs = 3000);

bool sendText(int fd, const std::string& text);
void closeFd(int fd);

// Open file descriptors and threads of this process, for leak checks.
int openDescriptorCount();
int threadCount();

}  // namespace lmv_test
