/*
 * Holds the state of the simulated host and stands between the plug-in's opaque handles and the
 * project. A handle points to a small cell with a kind and an id, and the lookups go from handle
 * to cell to project object on every call, so they keep no pointer to an item or layer that may be
 * deleted. The other half calls the hooks the plug-in registered, for idle time, commands, menus
 * and the panel, and does nothing for a hook that is not set.
 */
#include "hostsim/host.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "hostsim/panel_window.h"
#include "hostsim/script/script_engine.h"
#include "platform/clock.h"

namespace hostsim {

namespace {

std::unique_ptr<Host>& instance() {
    static std::unique_ptr<Host> host = std::make_unique<Host>();
    return host;
}

}  // namespace

Host& host() {
    return *instance();
}

// Destroys the old Host, so references from an earlier host() call and all handles it gave out are
// dead afterwards.
void resetHostForTesting() {
    instance() = std::make_unique<Host>();
    resetScriptEngineForTesting();
}

// Counts the call even when no fault is armed. With a count of 2, the first two calls return true,
// the second also removes the entry, and the third returns false.
bool Host::fails(const char* call) {
    ++hostCalls;
    ++callsByName[call];
    if (faults.empty()) return false;
    auto found = faults.find(call);
    if (found == faults.end() || found->second <= 0) return false;
    if (--found->second == 0) faults.erase(found);
    return true;
}

// The same kind and id give the same pointer each time, so handles can be compared. The index and
// live_ store the cell's address, so persistent_ must be a container that does not move its
// elements when it grows.
void* Host::handleFor(HandleKind kind, int id) {
    auto key = std::make_pair(kind, id);
    auto found = persistentIndex_.find(key);
    if (found != persistentIndex_.end()) return found->second;
    HandleCell fresh;
    fresh.kind = kind;
    fresh.id = id;
    persistent_.push_back(fresh);
    HandleCell* cell = &persistent_.back();
    persistentIndex_[key] = cell;
    live_.insert(cell);
    return cell;
}

Host::~Host() {
    for (HandleCell* cell : owned_) delete cell;
}

HandleCell* Host::newCell(HandleKind kind, int id, int stream) {
    auto* cell = new HandleCell;
    cell->kind = kind;
    cell->id = id;
    cell->stream = stream;
    owned_.insert(cell);
    live_.insert(cell);
    return cell;
}

// Only for cells from newCell: those of handleFor live inside persistent_ and must not be deleted.
void Host::freeCell(HandleCell* cell) {
    live_.erase(cell);
    owned_.erase(cell);
    delete cell;
}

HandleCell* Host::cell(const void* handle, HandleKind kind) {
    // Membership is tested on the pointer value before anything is read through it, so a freed or
    // foreign handle gives nullptr instead of a read of dead memory.
    if (!handle || !live_.count(handle)) return nullptr;
    auto* found = static_cast<HandleCell*>(const_cast<void*>(handle));
    return found->kind == kind ? found : nullptr;
}

Item* Host::item(const void* handle) {
    HandleCell* c = cell(handle, HandleKind::Item);
    return c ? project.itemById(c->id) : nullptr;
}

Composition* Host::comp(const void* handle, Item** owner) {
    HandleCell* c = cell(handle, HandleKind::Comp);
    Item* item = c ? project.itemById(c->id) : nullptr;
    if (owner) *owner = item;
    return item ? item->comp.get() : nullptr;
}

Layer* Host::layer(const void* handle, Composition** owner) {
    HandleCell* c = cell(handle, HandleKind::Layer);
    return c ? project.layerById(c->id, owner) : nullptr;
}

// *cellOut receives the cell even if its layer or stream is gone, so nullptr here does not mean
// that the handle was invalid.
Stream* Host::stream(const void* handle, HandleCell** cellOut) {
    HandleCell* c = cell(handle, HandleKind::Stream);
    if (cellOut) *cellOut = c;
    Layer* layer = c ? project.layerById(c->id) : nullptr;
    if (!layer) return nullptr;
    auto found = layer->streams.find(static_cast<StreamId>(c->stream));
    return found == layer->streams.end() ? nullptr : &found->second;
}

bool Host::idlePaused() const {
    return idlePausedUntilMs != 0 && lmv_platform::monotonicMilliseconds() < idlePausedUntilMs;
}

void Host::callIdleHook(int32_t* maxSleep) {
    if (!idleHook || idlePaused()) return;
    uint64_t start = lmv_platform::monotonicMicroseconds();
    idleHook(globalRefcon, idleRefcon, maxSleep);
    uint64_t held = lmv_platform::monotonicMicroseconds() - start;
    constexpr size_t kKeptCalls = 1000000;
    // Bounds the memory if nobody reads the samples: at a million the list starts over, and the
    // older ones are lost.
    if (idleCallMicroseconds.size() >= kKeptCalls) idleCallMicroseconds.clear();
    idleCallMicroseconds.push_back(static_cast<uint32_t>(std::min<uint64_t>(held, UINT32_MAX)));
}

int Host::liveStreams() const {
    int n = 0;
    for (HandleCell* c : owned_) n += c->kind == HandleKind::Stream;
    return n;
}

int Host::liveMemory() const {
    int n = 0;
    for (HandleCell* c : owned_) n += c->kind == HandleKind::Memory;
    return n;
}

int Host::liveRenderHandles() const {
    int n = 0;
    for (HandleCell* c : owned_)
        n += c->kind == HandleKind::RenderOptions || c->kind == HandleKind::Receipt;
    return n;
}

void Host::runCommand(AegpCommand command) {
    AegpBool handled = 0;
    for (const CommandHookEntry& entry : commandHooks) {
        // A command that one hook handled still reaches the later hooks; they are told through the
        // handled argument, which stays set once any hook has set it.
        if (entry.command != kAllCommands && entry.command != command) continue;
        AegpBool handledHere = 0;
        entry.hook(globalRefcon, entry.refcon, command, kBeforeHost, handled, &handledHere);
        handled = handled || handledHere;
    }
}

void Host::updateMenus() {
    if (updateMenuHook) updateMenuHook(globalRefcon, updateMenuRefcon, 0);
}

bool Host::showPanel(bool show) {
    if (!createPanelHook) return false;
    // As the host does, every show builds the panel anew through the create-panel hook.
    if (show && !panelShown) {
        panelCreated = true;
        // Set before the hook runs, so code that the hook calls already sees the panel as shown
        // and does not build it a second time.
        panelShown = true;
        AegpWindow window = panelWindow ? panelWindow : panelContainerWindow();
        AegpPanelH panel = reinterpret_cast<AegpPanelH>(handleFor(HandleKind::Panel, 0));
        createPanelHook(globalRefcon, createPanelRefcon, window, panel, &panelFunctions,
                        &panelRefcon);
        return true;
    }
    // Reached when hiding, or when the panel is already shown; neither calls the hook.
    panelShown = show;
    return true;
}

bool Host::toggleVisibility(const std::string& matchName) {
    if (matchName != panelMatchName || !createPanelHook) return false;
    // Shown and frontmost (a shown panel always is here): close it; otherwise open it.
    return showPanel(!panelShown);
}

}  // namespace hostsim
