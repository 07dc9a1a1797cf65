// The control channel for tests and tools: JSON objects, one per line each way, over a local
// socket. Requests are carried out on hostsim's main thread between idle calls, as user
// actions are in the real host.
#pragma once

#include <string>
#include <vector>

#include "platform/net.h"

namespace hostsim {

class ControlChannel {
  public:
    ~ControlChannel();
    bool open(const std::string& path);

    // The sockets to wait on (the listener and every client), for the main loop.
    void addWaits(std::vector<lmv_platform::SocketReadiness>* waits) const;
    // Accepts and serves whatever is ready; `quit` is set by a quit request.
    void serve(const std::vector<lmv_platform::SocketReadiness>& waits, bool* quit);

  private:
    // Answers go out without blocking: a client that does not read them must not stall the
    // main loop (and with it every phone's frames).
    struct Client {
        lmv_platform::SocketHandle socket;
        std::string pending;  // request bytes not yet a whole line
        std::string unsent;   // answer bytes the socket has not taken yet
    };
    // Sends what the client's socket takes now; false when the client is to be dropped.
    static bool flush(Client& client);
    lmv_platform::SocketHandle listener_ = lmv_platform::kInvalidSocket;
    std::string path_;
    bool winsockHeld_ = false;
    std::vector<Client> clients_;
};

// Carries out one request line and gives the answer (without its line break).
std::string handleControlRequest(const std::string& line, bool* quit);

}  // namespace hostsim
