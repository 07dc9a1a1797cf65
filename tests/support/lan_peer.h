// A "phone on the LAN" for tests: a network namespace joined to the test's own namespace by
// a veth pair on a private /24, so the server sees a non-loopback peer address. Needs root.
//
// Refuses to work (reason() says why) unless the test's namespace holds nothing but
// loopback and our own links: eth0 leads outside on these machines, and a server under test
// must never announce or answer there.
#pragma once

#include <string>

#include "support/run_command.h"

namespace lmv_test {

class LanPeer {
  public:
    // With `serverNamespace`, our side is a namespace of its own too (run programs there with
    // runOnServer); it gets a default route toward the phone, as a home LAN would give it.
    explicit LanPeer(bool serverNamespace = false);
    ~LanPeer();
    LanPeer(const LanPeer&) = delete;
    LanPeer& operator=(const LanPeer&) = delete;

    bool ready() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

    const std::string& serverAddress() const { return serverAddress_; }  // our side
    const std::string& phoneAddress() const { return phoneAddress_; }    // the phone's

    // Runs a shell command inside the phone's namespace.
    CommandResult run(const std::string& command) const;
    // Runs a shell command on our side (the server namespace, when there is one).
    CommandResult runOnServer(const std::string& command) const;

  private:
    std::string namespace_;
    std::string serverNamespace_;
    std::string hostLink_;
    std::string serverAddress_;
    std::string phoneAddress_;
    std::string reason_;
};

}  // namespace lmv_test
