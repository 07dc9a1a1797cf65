/*
 * Prepares a conversation with the server and runs simple requests in it. The order is fixed: find
 * the computer, ask what it is, present the stored key, and only then send the command's own
 * request. What is learned on the way, such as the address, host id and control port, is kept in
 * the Context. A status other than 0 has already been reported on standard error, so callers just
 * pass it up.
 */
#include "phone_session.h"

#include <algorithm>
#include <cstdio>

#include "key_store.h"
#include "mdns_browse.h"

int locateServer(Context& c) {
    if (c.serverGiven) return 0;
    std::string error;
    auto found = browseLumivane("", 1500, &error);
    if (!error.empty()) return fail("discovery failed: " + error);
    // Takes the first service with both an address and a port, as a connection needs the two.
    auto usable = std::find_if(found.begin(), found.end(),
                               [](const FoundService& f) { return !f.address.empty() && f.port; });
    if (usable == found.end())
        return fail("no Lumivane computer found on this network (name one with --server)");
    c.server.host = usable->address;
    c.server.port = usable->port;
    return 0;
}

JsonValue parseBody(const HttpAnswer& answer) {
    JsonValue v;
    parseJsonDocument(answer.body, v);
    return v;
}

std::string stringMember(const JsonValue& value, const char* member) {
    const JsonValue* m = value.find(member);
    return m && m->kind == JsonValue::String ? m->text : "";
}

int authorize(Context& c) {
    if (int rc = locateServer(c)) return rc;
    HttpAnswer info = httpRequest(c.server, "GET", "/info");
    if (!info.ok) return fail(info.error);
    JsonValue v = parseBody(info);
    // Comes before the key is looked up or posted, so a server that names another service is not
    // sent it.
    if (stringMember(v, "service") != "lumivane")
        return fail("that server is not a Lumivane server");
    c.hostId = stringMember(v, "hostId");
    if (const JsonValue* p = v.find("controlPort"); p && p->kind == JsonValue::Number)
        c.controlPort = static_cast<uint16_t>(p->number);
    KeyStore keys;
    // Keys are looked up by host id, not address, so a computer whose address changes still
    // matches.
    std::string key = keys.keyFor(c.hostId);
    if (key.empty()) {
        const JsonValue* paired = v.find("paired");
        if (paired && paired->boolean) return 0;  // a local phone needs no key
        return fail("this phone is not paired with " + c.server.host +
                    ": run 'lumivane-phone pair --code NNNN' with the code shown in the panel");
    }
    HttpAnswer answer = httpRequest(
        c.server, "POST", "/pair",
        "{\"key\":" + jsonQuote(key) + ",\"deviceName\":" + jsonQuote(c.deviceName) + "}");
    if (!answer.ok) return fail(answer.error);
    JsonValue reply = parseBody(answer);
    if (answer.status == 200) return 0;
    // Only the "key" error erases the stored key; another refusal leaves it for the next try.
    if (stringMember(reply, "error") == "key") {
        std::string error;
        keys.forget(c.hostId, &error);
        return fail("this phone was forgotten by the computer; pair again with the code");
    }
    return fail("the computer refused the key: " + stringMember(reply, "message"));
}

int simplePost(Context& c, const std::string& path, const std::string& body) {
    if (int rc = authorize(c)) return rc;
    HttpAnswer a = httpRequest(c.server, "POST", path, body);
    // A request that failed outright and an answer other than 200 are told apart, so the second
    // can show the server's own words.
    if (!a.ok) return fail(a.error);
    if (a.status != 200) return fail(path + " refused: " + a.body);
    std::printf("%s\n", a.body.c_str());
    return 0;
}

int simpleGet(Context& c, const std::string& path) {
    if (int rc = authorize(c)) return rc;
    HttpAnswer a = httpRequest(c.server, "GET", path);
    if (!a.ok) return fail(a.error);
    if (a.status != 200) return fail(path + " refused: " + a.body);
    std::printf("%s\n", a.body.c_str());
    return 0;
}
