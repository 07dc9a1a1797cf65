/*
 * Writes the simulated host's project, menu, panel, undo names and live handle counts as JSON
 * text, built by plain string concatenation. Small helpers nest: numbers go into vectors, vectors
 * into streams, streams into layers, and layers and the viewer into items, which stateJson gathers
 * with the host-wide fields. Free text passes through jsonQuote, while type and stream names are
 * placed between quotes as they are, so those must need no escaping. Both public functions read
 * the one shared Host at the moment of the call and keep nothing between calls.
 */
#include "hostsim/state_json.h"

#include <cmath>
#include <cstdio>

#include "hostsim/host.h"
#include "pairing/json.h"
#include "platform/numbers.h"

namespace hostsim {

namespace {

std::string number(double value) {
    // JSON has no NaN or infinity, and writing either would make the whole document unparsable.
    if (!std::isfinite(value)) return "null";
    return lmv_platform::classicGeneral(value, 10);  // JSON's '.', whatever the locale
}

// The result is an array even for one dimension, so a reader handles one shape: [5] or [5,0,0].
// Any count other than 1 writes all three components.
std::string vec(const Vec3& v, int dimensions) {
    if (dimensions == 1) return "[" + number(v[0]) + "]";
    return "[" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + "]";
}

// Only a stream that has an expression names it (and whether it is on).
std::string expressionJson(const Stream& stream) {
    // The leading comma belongs to this fragment, so it can only follow an existing member of the
    // object; the empty string leaves that object valid.
    if (stream.expression.empty()) return "";
    return ",\"expression\":" + jsonQuote(stream.expression) +
           ",\"expressionEnabled\":" + (stream.expressionEnabled ? "true" : "false");
}

std::string streamJson(const Stream& stream) {
    // A stream shows either "value" or "keys", not both: once it has keyframes, the static value
    // is not in use and is left out.
    if (stream.keys.empty())
        return "{\"value\":" + vec(stream.value, stream.dimensions) + expressionJson(stream) + "}";
    std::string out = "{\"keys\":[";
    for (size_t i = 0; i < stream.keys.size(); ++i) {
        const Keyframe& k = stream.keys[i];
        // A comma goes before each key except the first, so no trailing comma can arise.
        if (i) out += ',';
        out += "{\"time\":" + number(k.time) + ",\"value\":" + vec(k.value, stream.dimensions) +
               ",\"in\":" + jsonQuote(k.in) + ",\"out\":" + jsonQuote(k.out) + "}";
    }
    return out + "]" + expressionJson(stream) + "}";
}

// The index is written as given; itemJson passes the 1-based number.
std::string layerJson(const Layer& layer, size_t index) {
    std::string out = "{\"index\":" + std::to_string(index) + ",\"name\":" + jsonQuote(layer.name) +
                      ",\"type\":\"" + layerTypeName(layer.type) +
                      "\",\"video\":" + (layer.video ? "true" : "false") +
                      ",\"autoOrient\":" + (layer.autoOrient ? "true" : "false") + ",\"streams\":{";
    // The streams are walked as id and stream pairs with no position to test, so a flag tells when
    // the first has been written.
    bool first = true;
    for (const auto& [id, stream] : layer.streams) {
        if (!first) out += ',';
        first = false;
        out += std::string("\"") + streamName(id) + "\":" + streamJson(stream);
    }
    return out + "}}";
}

std::string viewerJson(const Viewer& viewer) {
    std::string out = std::string("{\"playing\":") + (viewer.playing ? "true" : "false") +
                      ",\"time\":" + number(viewer.time) +
                      ",\"layout\":" + jsonQuote(viewer.layout) +
                      ",\"activeView\":" + std::to_string(viewer.activeView) +
                      ",\"changes\":" + std::to_string(viewer.changes) + ",\"views\":[";
    for (size_t i = 0; i < viewer.views.size(); ++i) {
        if (i) out += ',';
        // A view without a value is written as null rather than skipped, so a view's place in the
        // array stays its index in the viewer.
        out += viewer.views[i] ? jsonQuote(*viewer.views[i]) : "null";
    }
    return out + "]}";
}

std::string itemJson(const Item& item) {
    std::string out =
        "{\"name\":" + jsonQuote(item.name) + ",\"type\":\"" + itemTypeName(item.type) + "\"";
    // An item without a composition ends up with just its name and type; a reader must not expect
    // "layers" or "viewer" there.
    if (item.comp) {
        const Composition& c = *item.comp;
        out += ",\"width\":" + std::to_string(c.width) + ",\"height\":" + std::to_string(c.height) +
               ",\"fps\":" + number(c.fps) + ",\"duration\":" + number(c.duration) +
               ",\"time\":" + number(c.time) + ",\"viewer\":" + viewerJson(c.viewer) +
               ",\"layers\":[";
        for (size_t i = 0; i < c.layers.size(); ++i) {
            if (i) out += ',';
            // Layers count from 1 in the output: the element at position 0 is written with index
            // 1.
            out += layerJson(*c.layers[i], i + 1);
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace

// The active item is given by name alone, or null when there is none, so two items with the same
// name cannot be told apart from that field.
std::string stateJson() {
    Host& h = host();
    std::string out = "{\"ok\":true,\"activeItem\":" +
                      (h.project.active ? jsonQuote(h.project.active->name) : std::string("null")) +
                      ",\"items\":[";
    for (size_t i = 0; i < h.project.items.size(); ++i) {
        if (i) out += ',';
        out += itemJson(*h.project.items[i]);
    }
    out += "],\"menu\":[";
    for (size_t i = 0; i < h.menu.size(); ++i) {
        const MenuEntry& m = h.menu[i];
        if (i) out += ',';
        out += "{\"command\":" + std::to_string(m.command) + ",\"name\":" + jsonQuote(m.name) +
               ",\"menu\":" + std::to_string(m.menu) +
               ",\"position\":" + std::to_string(m.position) +
               ",\"enabled\":" + (m.enabled ? "true" : "false") +
               ",\"checked\":" + (m.checked ? "true" : "false") + "}";
    }
    out += "],\"registrations\":[";
    for (size_t i = 0; i < h.registrations.size(); ++i) {
        if (i) out += ',';
        out += jsonQuote(h.registrations[i]);
    }
    // The hook is a function pointer, so only whether one has been set is reported.
    out += "],\"panel\":{\"registered\":" + std::string(h.createPanelHook ? "true" : "false") +
           ",\"matchName\":" + jsonQuote(h.panelMatchName) +
           ",\"created\":" + (h.panelCreated ? "true" : "false") +
           ",\"shown\":" + (h.panelShown ? "true" : "false") +
           ",\"title\":" + jsonQuote(h.panelTitle) +
           "},\"dialogsOpened\":" + std::to_string(h.dialogsOpened) + ",\"undo\":[";
    const std::vector<std::string> undo = h.project.undoHistory().names();
    // The parentheses matter: the separator is chosen first and then joined to the quoted name. An
    // empty history gives [].
    for (size_t i = 0; i < undo.size(); ++i) out += (i ? "," : "") + jsonQuote(undo[i]);
    out += "]}";
    return out;
}

// A leak check for the plug-in: ReleaseSuite erases a suite's entry when its count reaches zero,
// so an empty "suites" object means that each acquired suite was given back.
std::string handlesJson() {
    Host& h = host();
    std::string suites = "{";
    bool first = true;
    for (const auto& [name, count] : h.suitesHeld) {
        if (!first) suites += ',';
        first = false;
        suites += jsonQuote(name) + ":" + std::to_string(count);
    }
    suites += "}";
    return "{\"ok\":true,\"suites\":" + suites + ",\"memory\":" + std::to_string(h.liveMemory()) +
           ",\"streams\":" + std::to_string(h.liveStreams()) +
           ",\"render\":" + std::to_string(h.liveRenderHandles()) +
           ",\"framesRendered\":" + std::to_string(h.framesRendered) + "}";
}

}  // namespace hostsim
