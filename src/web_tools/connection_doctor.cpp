/*
 * Collects network facts about this computer and writes them as one JSON object.
 * currentDoctorFacts asks the system, the server and the motion receiver; doctorJson works from
 * the facts it is handed alone, so it can be fed made-up ones.
 */
#include "web_tools/connection_doctor.h"

#include <algorithm>

#include "discovery/lan_addresses.h"
#include "host/plugin_state.h"
#include "host/services.h"
#include "pairing/json.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "phone_link/network_arrivals.h"
#include "platform/clock.h"

namespace lmv_web_tools {

namespace {

const char* yesNo(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string doctorJson(const DoctorFacts& facts) {
    std::string addresses;
    for (const lmv_platform::InterfaceAddress& entry : facts.interfaces) {
        if (entry.loopback) continue;
        std::string text = lmv_platform::formatIpv4(entry.address);
        // An address in the loopback range is dropped even when its interface is not marked as
        // loopback.
        if (text.starts_with("127.")) continue;
        // Matched as text, so discovery's list must write addresses just as formatIpv4 does. A
        // match counts only while advertising.
        bool announced = std::find(facts.announced.begin(), facts.announced.end(), text) !=
                         facts.announced.end();
        addresses += (addresses.empty() ? "" : ",") + std::string("{\"address\":") +
                     jsonQuote(text) + ",\"interface\":" + jsonQuote(entry.name) +
                     ",\"announced\":" + yesNo(announced && facts.advertising) +
                     ",\"reachable\":" + yesNo(!text.starts_with("169.254.")) + "}";
    }
    // The outer braces are cut off so the members join this object: {"requests":{},"datagrams":{}}
    // becomes "requests":{},"datagrams":{}. An empty text or a bare {} has no members to splice
    // in, and both names are then written as null.
    std::string arrivals = facts.arrivalsJson.size() > 2
                               ? facts.arrivalsJson.substr(1, facts.arrivalsJson.size() - 2)
                               : "\"requests\":null,\"datagrams\":null";
    return "{\"addresses\":[" + addresses + "],\"serverRunning\":" + yesNo(facts.serverRunning) +
           ",\"advertising\":" + yesNo(facts.advertising) +
           ",\"port\":" + std::to_string(facts.port) +
           ",\"controlPort\":" + std::to_string(facts.controlPort) + "," + arrivals +
           ",\"profile\":\"" + lmv_platform::networkProfileText(facts.policy.profile) +
           "\",\"firewall\":\"" + lmv_platform::firewallPermissionText(facts.policy.firewall) +
           "\"}";
}

DoctorFacts currentDoctorFacts() {
    DoctorFacts facts;
    facts.interfaces = lmv_platform::ipv4InterfaceAddresses();
    facts.announced = lanAddresses();
    MJPEGServer* server = getServer();
    facts.serverRunning = server && server->isRunning();
    facts.advertising = facts.serverRunning && server->isAdvertising();
    facts.port = server ? server->port() : kPhoneServerPort;
    MotionReceiver* receiver = pluginState().receiver.get();
    // 0 stands for a receiver that is missing or not running.
    facts.controlPort = receiver && receiver->isRunning() ? receiver->port() : 0;
    facts.arrivalsJson = networkArrivals().json(lmv_platform::monotonicMilliseconds());
    // Comes after the ports because it asks the system about the two settled above.
    facts.policy = lmv_platform::readNetworkPolicy(static_cast<uint16_t>(facts.port),
                                                   static_cast<uint16_t>(facts.controlPort));
    return facts;
}

}  // namespace lmv_web_tools
