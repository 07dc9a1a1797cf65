// The short request/answer exchanges with phones. Each runs on its own worker thread,
// updates the state record, sends one answer and returns; the worker closes the socket.
#pragma once

#include <string>

#include "phone_link/server_state.h"

using lmv_platform::SocketHandle;

void handlePostCamera(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handlePostRegister(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handleGetCameras(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handleGetTimeline(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handlePostTimeline(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handlePostRecord(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handleGetInvert(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request);
void handleGetInfo(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request,
                   const std::string& peer);
void handlePostPair(SocketHandle socket, const std::string& request, const std::string& peer);

// The control paths, in the order a request is matched against them.
struct ControlRoute {
    const char* path;  // searched anywhere in the request text
    void (*handle)(MJPEGServer::Impl&, SocketHandle, const std::string& request,
                   const std::string& peer);
};
const ControlRoute* findControlRoute(const std::string& request);
