/*
 * Lets a test or tool drive the simulated host through text requests. The main loop calls addWaits
 * to learn which sockets matter, waits, and passes the results to serve, which collects bytes per
 * client, cuts them into lines, has handleControlRequest carry each one out and queues the answers
 * for flush. The request handlers keep no state of their own: they read and change the one object
 * that host() returns, so they must run on the thread that owns it. Call open before the first
 * wait; until it succeeds there is no listener and addWaits adds nothing.
 */
#include "hostsim/control_channel.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "hostsim/host.h"
#include "hostsim/page_access.h"
#include "hostsim/panel_window.h"
#include "hostsim/playback.h"
#include "hostsim/script/script_engine.h"
#include "hostsim/state_json.h"
#include "pairing/json.h"
#include "platform/clock.h"
#include "platform/numbers.h"

using namespace lmv_platform;

namespace hostsim {

namespace {

// A request line longer than this is refused and the client dropped.
constexpr size_t kMaxRequestLine = 64 * 1024;
// A client whose unread answers pass this is dropped (a state answer of a huge project is a
// few tens of MiB; nobody needs more than a few of them waiting).
constexpr size_t kMaxUnsentAnswers = 256 * 1024 * 1024;

// The text often repeats names taken from the request, so it is quoted as JSON here; a quotation
// mark or line break in a name would otherwise spoil the one-line answer.
std::string error(const std::string& text) {
    return "{\"ok\":false,\"error\":" + jsonQuote(text) + "}";
}

const std::string kOk = "{\"ok\":true}";

// A missing key and a value of another type both give false and leave *out untouched, so callers
// report them with the same message.
bool stringField(const JsonValue& request, const char* key, std::string* out) {
    const JsonValue* v = request.find(key);
    if (!v || v->kind != JsonValue::String) return false;
    *out = v->text;
    return true;
}

// Writes *problem exactly when it returns nullptr, so callers can pass it straight to error(). An
// item that exists but is not a composition gets its own message.
Item* namedComp(const JsonValue& request, std::string* problem) {
    std::string name;
    if (!stringField(request, "item", &name)) {
        *problem = "\"item\" (a composition's name) is required";
        return nullptr;
    }
    Item* item = host().project.itemByName(name);
    if (!item)
        *problem = "no item named " + jsonQuote(name);
    else if (!item->comp)
        *problem = jsonQuote(name) + " is not a composition";
    return item && item->comp ? item : nullptr;
}

std::string addLayer(const JsonValue& request) {
    std::string problem, type, name;
    Item* item = namedComp(request, &problem);
    if (!item) return error(problem);
    if (!stringField(request, "type", &type)) return error("\"type\" is required");
    if (!stringField(request, "name", &name) || name.empty()) return error("\"name\" is required");
    std::optional<LayerType> layerType = layerTypeByName(type);
    if (!layerType) return error("unknown layer type " + jsonQuote(type));
    // Every field is checked before the project changes: an error answer means nothing added.
    const JsonValue* video = request.find("video");
    if (video && video->kind != JsonValue::Bool) return error("\"video\" must be true or false");
    Layer& layer = host().project.addLayer(*item->comp, *layerType, name);
    if (video) layer.video = video->boolean;
    return kOk;
}

std::string deleteLayer(const JsonValue& request) {
    std::string problem;
    Item* item = namedComp(request, &problem);
    if (!item) return error(problem);
    const JsonValue* which = request.find("layer");
    Layer* layer = nullptr;
    auto& layers = item->comp->layers;
    if (which && which->kind == JsonValue::String) {
        // A string is taken as a name even when it looks like a number: "2" looks for a layer
        // called 2, while the number 2 picks the second layer.
        layer = Project::layerByName(*item->comp, which->text);
    } else if (which && which->kind == JsonValue::Number && which->number >= 1 &&
               which->number <= static_cast<double>(layers.size())) {
        // The range was tested on the double before this cast, so the index stays in bounds. With
        // three layers, 3 gives element 2, 2.7 is cut to 2 and gives element 1, and 3.5 is
        // refused.
        layer = layers[static_cast<size_t>(which->number) - 1].get();
    } else {
        return error("\"layer\" must be a layer's name or 1-based index");
    }
    if (!layer) return error("no such layer");
    host().project.deleteLayer(*item->comp, layer->id);
    return kOk;
}

// Arms a failure that Host::fails later uses up, one count per call of that name. A new request
// replaces the remaining count instead of adding to it; "times" defaults to 1, and 0 disarms the
// call.
std::string fail(const JsonValue& request) {
    std::string call;
    if (!stringField(request, "call", &call) || call.empty()) return error("\"call\" is required");
    int times = 1;
    if (const JsonValue* t = request.find("times")) {
        if (t->kind != JsonValue::Number || t->number < 0 || t->number > 1e6)
            return error("\"times\" must be a number from 0 to 1000000");
        times = static_cast<int>(t->number);
    }
    if (times == 0)
        host().faults.erase(call);
    else
        host().faults[call] = times;
    return kOk;
}

}  // namespace

// Tries the ops one after another, and the first match returns its answer. *quit is only ever set
// to true, never cleared, so the caller must initialise it. Problems with a request come back as
// an answer with "ok" false.
std::string handleControlRequest(const std::string& line, bool* quit) {
    JsonValue request;
    if (!parseJsonDocument(line, request) || request.kind != JsonValue::Object)
        return error("a request is one JSON object on one line");
    std::string op;
    if (!stringField(request, "op", &op)) return error("\"op\" is required");
    Host& h = host();
    if (op == "state") return stateJson();
    if (op == "handles") return handlesJson();
    if (op == "activate") {
        std::string name;
        if (!stringField(request, "item", &name)) return error("\"item\" is required");
        Item* item = h.project.itemByName(name);
        if (!item) return error("no item named " + jsonQuote(name));
        h.project.active = item;
        return kOk;
    }
    if (op == "select") {
        // The Project panel's selection, by item names (an empty list selects nothing).
        const JsonValue* names = request.find("items");
        if (!names || names->kind != JsonValue::Array) return error("\"items\" is required");
        // Collected apart from the project, so an unknown name in the middle of the list leaves
        // the previous selection as it was.
        std::vector<Item*> chosen;
        for (const JsonValue& name : names->elements) {
            Item* item = name.kind == JsonValue::String ? h.project.itemByName(name.text) : nullptr;
            if (!item) return error("no item named " + jsonQuote(name.text));
            chosen.push_back(item);
        }
        h.project.selected = chosen;
        return kOk;
    }
    if (op == "time") {
        std::string problem;
        Item* item = namedComp(request, &problem);
        if (!item) return error(problem);
        const JsonValue* seconds = request.find("seconds");
        if (!seconds || seconds->kind != JsonValue::Number || seconds->number < 0 ||
            seconds->number > item->comp->duration)
            return error("\"seconds\" must be a time within the composition");
        item->comp->time = seconds->number;
        return kOk;
    }
    if (op == "addLayer") return addLayer(request);
    if (op == "deleteLayer") return deleteLayer(request);
    if (op == "panel") {
        const JsonValue* show = request.find("show");
        if (!show || show->kind != JsonValue::Bool) return error("\"show\" must be true or false");
        if (!h.showPanel(show->boolean)) return error("the plug-in registered no panel");
        h.updateMenus();
        return kOk;
    }
    if (op == "menu") {
        if (h.menu.empty()) return error("the plug-in added no menu item");
        // The plug-in's update-menu hook runs before the command, as when a user opens the menu,
        // and again afterwards so that the menu reflects what the command changed. The command
        // used is that of the first item added.
        h.updateMenus();
        h.runCommand(h.menu.front().command);
        h.updateMenus();
        return kOk;
    }
    if (op == "command") {
        const JsonValue* id = request.find("id");
        if (!id || id->kind != JsonValue::Number) return error("\"id\" must be a number");
        return runHostCommand(static_cast<AegpCommand>(id->number)) ? kOk
                                                                    : error("unknown command");
    }
    if (op == "script") {
        std::string source;
        if (!stringField(request, "source", &source)) return error("\"source\" is required");
        ScriptOutcome outcome = runScript(source, false);
        return outcome.ok ? "{\"ok\":true,\"result\":" + jsonQuote(outcome.text) + "}"
                          : error(outcome.text);
    }
    // An empty string means the op was not one of that group's, and the search goes on. These two
    // calls therefore have to answer each op they handle with some text, or the request ends as an
    // unknown op.
    if (std::string answer = panelWindowRequest(op, request); !answer.empty()) return answer;
    if (std::string answer = pageRequest(op, request); !answer.empty()) return answer;
    if (op == "fail") return fail(request);
    if (op == "pauseIdle") {
        // What a modal dialog or a render does to the plug-in: no idle calls for a while.
        const JsonValue* ms = request.find("ms");
        // Written as a negated range so that a value that compares false with everything, such as
        // NaN, is refused before the cast to an unsigned integer.
        if (!ms || ms->kind != JsonValue::Number || !(ms->number >= 0 && ms->number <= 600000))
            return error("\"ms\" must be a number of milliseconds from 0 to 600000");
        // Replaces a pause already running rather than extending it. Sending 0 ends the pause at
        // once, because Host::idlePaused needs the clock to be below this time.
        h.idlePausedUntilMs =
            lmv_platform::monotonicMilliseconds() + static_cast<uint64_t>(ms->number);
        return kOk;
    }
    if (op == "idleTimes") {
        // The main thread's hold per idle call since the last read, for benchmarks.
        std::vector<uint32_t> held;
        // The swap takes the samples and leaves the host's list empty, so the next read covers
        // only calls made after this one.
        held.swap(h.idleCallMicroseconds);
        std::sort(held.begin(), held.end());
        // Expects sorted samples and turns microseconds into milliseconds. With 4 samples a share
        // of 0.5 gives index 2, the third smallest; the min keeps a share of 1 from reading past
        // the end.
        auto at = [&](double share) {
            if (held.empty()) return 0.0;
            size_t i = std::min(held.size() - 1, static_cast<size_t>(share * held.size()));
            return held[i] / 1000.0;
        };
        return "{\"ok\":true,\"calls\":" + std::to_string(held.size()) +
               ",\"p50Ms\":" + lmv_platform::classicFixed(at(0.5), 3) +
               ",\"p99Ms\":" + lmv_platform::classicFixed(at(0.99), 3) + ",\"maxMs\":" +
               lmv_platform::classicFixed(held.empty() ? 0 : held.back() / 1000.0, 3) + "}";
    }
    if (op == "undo") {
        std::optional<std::string> undone = h.project.undo();
        if (!undone) return error("nothing to undo");
        return "{\"ok\":true,\"undone\":" + jsonQuote(*undone) + "}";
    }
    if (op == "quit") {
        *quit = true;
        return kOk;
    }
    return error("unknown op " + jsonQuote(op));
}

// The socket file is removed only if a listener was opened, so a failed open does not delete a
// file at that path. Sockets are closed before the socket library is released, since Windows needs
// it for closing them.
ControlChannel::~ControlChannel() {
    for (Client& c : clients_) closeSocket(c.socket);
    if (listener_ != kInvalidSocket) {
        closeSocket(listener_);
        std::error_code ignored;
        if (path_.rfind("tcp:", 0) != 0) std::filesystem::remove(path_, ignored);
    }
    if (winsockHeld_) releaseWinsock();
}

// "tcp:PORT" listens on 127.0.0.1 (for hosts whose local sockets a test cannot reach, such
// as hostsim.exe under Wine); anything else is a local socket's path.
static SocketHandle openControlListener(const std::string& where) {
    if (where.rfind("tcp:", 0) != 0) return openLocalListener(where);
    // atoi gives 0 for text without a leading number, so "tcp:" and "tcp:abc" fail the range test
    // below, as does an explicit port 0.
    int port = std::atoi(where.c_str() + 4);
    SocketAddress address;
    if (port <= 0 || port > 65535 || !parseIpv4("127.0.0.1", &address, static_cast<uint16_t>(port)))
        return kInvalidSocket;
    SocketHandle s = openSocket(AddressFamily::IPv4, SocketType::Stream);
    if (s == kInvalidSocket) return s;
    // On Unix this lets a restarted host bind the port again while connections of the previous run
    // are still in TIME_WAIT. It has to be set before the bind.
    setReuseAddress(s, true);
    if (!bindSocket(s, address) || !listenOn(s, 8)) {
        closeSocket(s);
        return kInvalidSocket;
    }
    return s;
}

bool ControlChannel::open(const std::string& path) {
    // A socket user like any other: Windows needs its socket library started first.
    if (!winsockHeld_) winsockHeld_ = acquireWinsock();
    listener_ = openControlListener(path);
    path_ = path;
    // A client may vanish between the wait and the accept; on a blocking listener that accept
    // would then stop the main loop until someone else connects.
    return listener_ != kInvalidSocket && setNonBlocking(listener_, true);
}

void ControlChannel::addWaits(std::vector<SocketReadiness>* waits) const {
    if (listener_ == kInvalidSocket) return;
    waits->push_back({listener_, true});
    // Writability is asked for only while answers are queued. An idle socket is nearly always
    // writable, so asking every time would wake the main loop without pause.
    for (const Client& c : clients_) waits->push_back({c.socket, true, !c.unsent.empty()});
}

bool ControlChannel::flush(Client& client) {
    while (!client.unsent.empty()) {
        long n = sendBytesNow(client.socket, client.unsent.data(), client.unsent.size());
        // A full socket keeps the client, with the rest left in unsent for a later pass, unless
        // more than kMaxUnsentAnswers is waiting. Any other error, or a send of 0 bytes, drops it.
        if (n <= 0)
            return n < 0 && isWouldBlockError(lastSocketError()) &&
                   client.unsent.size() <= kMaxUnsentAnswers;
        client.unsent.erase(0, static_cast<size_t>(n));
    }
    return true;
}

// The waits are a snapshot taken before this pass, while clients_ grows and shrinks during it.
// Each entry is therefore matched to its client by socket handle, and one without a match is
// skipped; an iterator or index kept across entries would go stale.
void ControlChannel::serve(const std::vector<SocketReadiness>& waits, bool* quit) {
    for (const SocketReadiness& w : waits) {
        if (!(w.readable || w.writable || w.broken)) continue;
        if (w.socket == listener_) {
            SocketHandle client = acceptConnection(listener_, nullptr);
            if (client != kInvalidSocket) clients_.push_back({client, {}, {}});
            continue;
        }
        auto c = std::find_if(clients_.begin(), clients_.end(),
                              [&](const Client& x) { return x.socket == w.socket; });
        if (c == clients_.end()) continue;
        bool drop = false;
        // A broken socket is read as well: the failed or empty read is what marks the client for
        // dropping.
        if (w.readable || w.broken) {
            char chunk[4096];
            long n = receiveBytes(c->socket, chunk, sizeof chunk);
            drop = n <= 0;
            if (n > 0) c->pending.append(chunk, static_cast<size_t>(n));
        }
        size_t end;
        // One read can hold several requests or part of one. After "A\nB\nC", A and B are answered
        // in that order and C stays in pending until its line break arrives.
        while (!drop && (end = c->pending.find('\n')) != std::string::npos) {
            std::string line = c->pending.substr(0, end);
            c->pending.erase(0, end + 1);
            // Lets clients that end lines with CR LF work too.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            c->unsent += handleControlRequest(line, quit) + "\n";
        }
        // Tested after the whole lines were cut out, so only an unfinished line counts. Without
        // this limit a client that never sends a line break would grow pending without end. The
        // error gets one attempt at sending before the socket is closed.
        if (!drop && c->pending.size() > kMaxRequestLine) {
            c->unsent += error("request line too long") + "\n";
            (void)flush(*c);
            drop = true;
        }
        // Also reached by a client that is merely writable, which is how answers left from an
        // earlier pass go out.
        if (!drop && !flush(*c)) drop = true;
        if (drop) {
            closeSocket(c->socket);
            // Invalidates c, so this has to stay the last use of it in the pass.
            clients_.erase(c);
        }
    }
}

}  // namespace hostsim
