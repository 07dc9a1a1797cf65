// Finding the computer, pairing with it, and what it says about itself.
#include <cstdio>

#include "commands.h"
#include "key_store.h"
#include "mdns_browse.h"
#include "phone_session.h"
#include "platform/utf.h"

int commandDiscover(Context& c) {
    // A parse error ends the command before the network is touched, and the zero allows no plain
    // arguments beside the option.
    if (std::string e = c.parse({{"--seconds", ValueKind::Seconds}}, 0); !e.empty())
        return usage(e);
    std::string error;
    // Seconds become the whole milliseconds that browseLumivane waits; without the option, 2 gives
    // 2000.
    int ms = static_cast<int>(c.number("--seconds", 2) * 1000);
    // An empty target asks the multicast group, while a server named on the command line is asked
    // alone.
    auto found = browseLumivane(c.serverGiven ? c.server.host : "", ms, &error);
    if (!error.empty()) return fail(error);
    for (const FoundService& f : found)
        std::printf("%s\t%s:%d\tcontrolPort=%s\thost=%s\n", f.instance.c_str(), f.address.c_str(),
                    f.port, f.controlPort.empty() ? "-" : f.controlPort.c_str(), f.host.c_str());
    // Silence counts as a failure, so a caller can tell it from a list that was printed.
    if (found.empty()) return fail("no Lumivane computer answered");
    return 0;
}

int commandPair(Context& c) {
    // The code is checked here: a mistyped one must not spend one of the server's attempts.
    if (std::string e = c.parse({{"--code", ValueKind::Code}}, 0); !e.empty()) return usage(e);
    // parse accepts a command line without the option, so its absence has to be caught separately.
    if (!c.has("--code")) return usage("pair needs --code NNNN");
    std::string code = c.text("--code");
    if (int rc = locateServer(c)) return rc;
    // The host id is fetched before the code is sent, because the key is filed under it and an
    // unreachable server then ends the command without using up an attempt.
    HttpAnswer info = httpRequest(c.server, "GET", "/info");
    if (!info.ok) return fail(info.error);
    std::string hostId = stringMember(parseBody(info), "hostId");
    HttpAnswer answer = httpRequest(
        c.server, "POST", "/pair",
        "{\"code\":" + jsonQuote(code) + ",\"deviceName\":" + jsonQuote(c.deviceName) + "}");
    if (!answer.ok) return fail(answer.error);
    JsonValue reply = parseBody(answer);
    std::string key = stringMember(reply, "key");
    // The ok flag tested above only means that an HTTP answer came back. A refusal also arrives
    // that way, so the status and the presence of a key decide together, and the error member
    // picks the wording.
    if (answer.status != 200 || key.empty()) {
        std::string error = stringMember(reply, "error");
        std::string message = stringMember(reply, "message");
        if (error == "code") return fail("wrong pairing code");
        if (error == "wait") return fail("too many wrong codes from this phone; wait a minute");
        if (error == "paused")
            return fail(
                "pairing is paused after too many wrong codes; click New code in the panel");
        return fail("pairing failed (" + std::to_string(answer.status) + "): " + message);
    }
    // Constructing the store loads the keys already on disk, so saving this one keeps those of
    // other computers; pairing again with the same host id replaces its old key.
    KeyStore keys;
    std::string error;
    if (!keys.store(hostId, key, &error)) return fail(error);
    std::printf("paired with %s (host id %s); key kept in %s\n", c.server.host.c_str(),
                hostId.c_str(), lmv_platform::pathToUtf8(keys.path()).c_str());
    return 0;
}

int commandInfo(Context& c) {
    if (std::string e = c.parse({}, 0); !e.empty()) return usage(e);
    return simpleGet(c, "/info");
}
