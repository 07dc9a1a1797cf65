// The short request/answer exchanges with phones. Each runs on its own worker thread,
// updates the state record, sends one answer and returns; the worker closes the socket.
#pragma once

#include <string>
#include <string_view>

#include "phone_link/server_state.h"

using lmv_platform::SocketHandle;

void handlePostCamera(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handlePostRegister(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handleGetCameras(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handleGetTimeline(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handlePostTimeline(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handlePostRecord(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handleGetInvert(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handleGetInfo(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request);
void handlePostPair(SocketHandle socket, const PhoneRequest& request);

// The control endpoints by method and path.
struct ControlRoute {
    const char* path;  // "METHOD /path", matched at the start of the request line
    void (*handle)(MJPEGServer::Impl&, SocketHandle, const PhoneRequest& request);
    bool takesBody;
};
// The route whose method and path begin the request line, followed by a space, a query or
// the line's end; null for any other request (a stream).
const ControlRoute* findControlRoute(std::string_view request);
// GET /info's route: ungated requests get this one and no other.
const ControlRoute& infoRoute();
