// The server's advertising: a new mDNS responder at each start, its TXT records when the
// control port is known, goodbyes and destruction at stop. Runs on the host's main thread.
#include <string>

#include "discovery/lan_addresses.h"
#include "discovery/mdns_responder.h"
#include "phone_link/server_state.h"
#include "platform/log.h"

namespace {

constexpr char kInstanceName[] = "Lumivane - After Effects";

std::map<std::string, std::string> txtRecords(uint16_t controlPort) {
    std::map<std::string, std::string> records{{"app", "aftereffects"}};
    if (controlPort != 0) records["controlPort"] = std::to_string(controlPort);
    return records;
}

}  // namespace

void ResponderDeleter::operator()(lmv_mdns::Responder* responder) const {
    delete responder;
}

void startAdvertising(MJPEGServer::Impl& state) {
    stopAdvertising(state);
    state.responder.reset(
        new lmv_mdns::Responder(kInstanceName, mdnsHostLabel(), state.port.load(), logLine));
    // A port given before this start belongs to this run: announce it from the start.
    if (state.controlPortThisRun.load())
        state.responder->setTxtRecords(txtRecords(state.controlPort.load()));
    if (!state.responder->start()) {
        logLine("[LMV mDNS] failed to start responder (phones can still connect by IP)");
        state.responder.reset();
    }
}

void stopAdvertising(MJPEGServer::Impl& state) {
    if (!state.responder) return;
    state.responder->stop();
    state.responder.reset();
}

void advertiseControlPort(MJPEGServer::Impl& state) {
    if (state.responder) state.responder->setTxtRecords(txtRecords(state.controlPort.load()));
}
