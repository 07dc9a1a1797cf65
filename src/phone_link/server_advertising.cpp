// The server's advertising hooks. Discovery fills them in; until then the server simply
// runs without announcing itself and phones reach it by address.
#include "phone_link/server_state.h"

void ResponderDeleter::operator()(lmv_mdns::Responder*) const {}

void startAdvertising(MJPEGServer::Impl&) {}
void stopAdvertising(MJPEGServer::Impl&) {}
void advertiseControlPort(MJPEGServer::Impl&) {}
