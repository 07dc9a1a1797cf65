// What every command that talks to the server does first: find it, and present this
// phone's key (or, on this computer, pass as a local phone).
#pragma once

#include <string>

#include "pairing/json.h"
#include "phone_cli.h"

// Finds the server by mDNS unless one was named; 0 or an exit status.
int locateServer(Context& c);
// GET /info, then the key for this computer, as the contract for phones says; 0 or an exit
// status.
int authorize(Context& c);
// Authorizes, posts `body` to `path` and prints the answer; 0 or an exit status.
int simplePost(Context& c, const std::string& path, const std::string& body);
// Authorizes, gets `path` and prints the answer; 0 or an exit status.
int simpleGet(Context& c, const std::string& path);

JsonValue parseBody(const HttpAnswer& answer);
// A string member's text, or "".
std::string stringMember(const JsonValue& value, const char* member);
