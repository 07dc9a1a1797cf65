/*
 * Builds the link by joining ip commands into one shell script and running it through runCommand.
 * The constructor either gets through that script or leaves an explanation in reason_, so a test
 * checks ready() before using the peer. The names it stores then steer the rest: run and
 * runOnServer pick the namespace for a command by them, and the destructor reads from them what
 * there is to delete.
 */
#include "support/lan_peer.h"

#include <unistd.h>

#include <atomic>
#include <sstream>

namespace lmv_test {

namespace {

std::atomic<int> peersMade{0};

bool onlyLoopbackAndOurLinks() {
    // Interface names of this namespace, one per line.
    auto links = runCommand("ip -o link show | awk -F': ' '{print $2}' | cut -d@ -f1");
    if (links.exitCode != 0) return false;
    std::istringstream lines(links.output);
    std::string name;
    // rfind with position 0 can match only at the start, so this is a prefix test: lmvh12x0
    // passes, eth0 ends the loop.
    while (std::getline(lines, name))
        if (name != "lo" && name.rfind("lmv", 0) != 0) return false;
    return true;
}

}  // namespace

namespace {

std::string inNamespace(const std::string& ns, const std::string& command) {
    std::string quoted;
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes it'\''s.
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return ns.empty() ? "sh -c '" + quoted + "'"
                      : "ip netns exec " + ns + " sh -c '" + quoted + "'";
}

}  // namespace

LanPeer::LanPeer(bool serverNamespace) {
    if (geteuid() != 0) {
        reason_ = "needs root to make network namespaces";
        return;
    }
    if (!onlyLoopbackAndOurLinks()) {
        reason_ = "the test is not in a loopback-only namespace (run it with unshare --net)";
        return;
    }
    int pid = getpid();
    int serial = peersMade.fetch_add(1);
    // A subnet per process and peer, so parallel test programs never collide.
    int a = 64 + ((pid >> 8) + serial * 7) % 128;
    int b = pid & 0xFF;
    std::string id = std::to_string(pid) + "x" + std::to_string(serial);
    namespace_ = "lmvphone" + id;
    // Linux allows 15 characters in an interface name, which is why the prefixes are short:
    // lmvh1234567x0 already takes 13.
    hostLink_ = "lmvh" + id;
    std::string phoneLink = "lmvp" + id;
    serverAddress_ = "10." + std::to_string(a) + "." + std::to_string(b) + ".1";
    phoneAddress_ = "10." + std::to_string(a) + "." + std::to_string(b) + ".2";
    std::string script = "set -e; ip netns add " + namespace_ + "; ip link add " + hostLink_ +
                         " type veth peer name " + phoneLink + "; ip link set " + phoneLink +
                         " netns " + namespace_ + "; ip addr add " + serverAddress_ + "/24 dev " +
                         hostLink_ + "; ip link set " + hostLink_ + " up; ip netns exec " +
                         namespace_ + " ip addr add " + phoneAddress_ + "/24 dev " + phoneLink +
                         "; ip netns exec " + namespace_ + " ip link set " + phoneLink +
                         " up; ip netns exec " + namespace_ + " ip link set lo up; ip netns exec " +
                         namespace_ + " ip route add 224.0.0.0/4 dev " + phoneLink +
                         "; ip route add 224.0.0.0/4 dev " + hostLink_ + " 2>/dev/null || true";
    // Moving a link to another namespace drops its addresses and routes and takes it down, so the
    // address, the up state and the multicast route are all set again inside the server namespace.
    if (serverNamespace) {
        serverNamespace_ = "lmvserver" + id;
        std::string s = "ip netns exec " + serverNamespace_ + " ";
        script = "set -e; ip netns add " + serverNamespace_ + "; " + script + "; ip link set " +
                 hostLink_ + " netns " + serverNamespace_ + "; " + s + "ip addr add " +
                 serverAddress_ + "/24 dev " + hostLink_ + "; " + s + "ip link set " + hostLink_ +
                 " up; " + s + "ip link set lo up; " + s + "ip route add default via " +
                 phoneAddress_ + "; " + s + "ip route add 224.0.0.0/4 dev " + hostLink_;
    }
    // runCommand collects standard output only; the subshell with 2>&1 brings the error text of
    // whichever step failed into reason_.
    auto made = runCommand("(" + script + ") 2>&1");
    if (made.exitCode != 0) {
        reason_ = "could not make the namespace: " + made.output;
        return;
    }
}

LanPeer::~LanPeer() {
    // The name is set before the script runs, so a half-finished setup is cleaned up too, while a
    // peer that refused earlier has nothing to remove.
    if (namespace_.empty()) return;
    runCommand("ip link del " + hostLink_ + " 2>/dev/null; ip netns del " + namespace_ +
               " 2>/dev/null");
    if (!serverNamespace_.empty()) runCommand("ip netns del " + serverNamespace_ + " 2>/dev/null");
}

CommandResult LanPeer::run(const std::string& command) const {
    return runCommand(inNamespace(namespace_, command));
}

CommandResult LanPeer::runOnServer(const std::string& command) const {
    return runCommand(inNamespace(serverNamespace_, command));
}

}  // namespace lmv_test
