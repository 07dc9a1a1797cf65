// A minimal mDNS/DNS-SD responder for one service instance on IPv4 (224.0.0.251:5353).
// It announces after start, answers queries for its three names, re-announces when its TXT
// data change and says goodbye at stop. It never probes and never asks.
//
// Threads: the receive thread owns loggedQueriers and does all receiving, answering and the
// scheduled announcements. setTxtRecords and stop send from their callers' threads. Every
// send selects its interface and sends under sendLock, so the pair is one step. txt is
// guarded by lock; addresses is written by start before the thread exists.
//
// Only queries from a subnet of one of this computer's interfaces are answered (RFC 6762
// section 11): a responder that answers anyone reflects small spoofed queries into larger
// answers at a victim.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discovery/mdns_message.h"
#include "platform/log.h"
#include "platform/net.h"

namespace lmv_mdns {

// What the responder needs from the network, replaceable so its logic can be tested on bytes.
struct NetworkView {
    std::function<std::vector<std::string>()> lanAddresses;
    std::function<std::string(const std::string&)> localAddressToward;
    // True when the IPv4 address lies on a subnet of one of this computer's interfaces.
    std::function<bool(const std::string&)> isOnLocalSubnet;
    // Sends from the interface of `interfaceAddress` (empty: leave the interface as it is).
    // Null: the responder's own socket.
    std::function<void(const Bytes&, const lmv_platform::SocketAddress& to,
                       const std::string& interfaceAddress)>
        send;
};
NetworkView systemNetworkView();
bool isOnLocalSubnet(const std::string& address);

inline constexpr uint16_t kMdnsPort = 5353;
inline constexpr char kMdnsGroup[] = "224.0.0.251";

class Responder {
  public:
    Responder(std::string instanceName, std::string hostLabel, uint16_t port, LogFn log,
              NetworkView network = systemNetworkView());
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    bool start();
    void stop();
    // Reads the LAN addresses to advertise on (start does this first).
    void readAddresses();
    void setTxtRecords(std::map<std::string, std::string> records);
    void announce(bool goodbye);

    // One received datagram from `source` (an IPv4 address).
    void handlePacket(const uint8_t* data, size_t size, const lmv_platform::SocketAddress& source);
    Bytes buildResponse(const std::string& address, bool goodbye) const;

  private:
    void receiveLoop();
    void sendFrom(const std::string& interfaceAddress, const Bytes& message,
                  const lmv_platform::SocketAddress& to);
    bool socketOpen() const;

    std::string instanceName;
    std::string hostLabel;
    uint16_t port;
    LogFn log;
    mutable std::mutex lock;  // guards txt
    std::map<std::string, std::string> txt;
    std::vector<std::string> addresses;
    std::set<std::string> loggedQueriers;
    lmv_platform::SocketHandle socket = lmv_platform::kInvalidSocket;
    std::atomic<bool> running{false};
    std::thread thread;

    NetworkView network;
    ServiceNames names;
    std::mutex sendLock;
    // The socket is shared by up to three threads; it only closes after the thread ended.
    std::atomic<bool> open{false};
};

}  // namespace lmv_mdns
