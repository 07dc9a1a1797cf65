// The stand-in host: the project, the suites it hands to the plug-in, the hooks the plug-in
// registered, the menu and the workspace panel. One process-wide instance; every call comes
// from hostsim's main thread, as the real host calls plug-ins on its main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/aegp.h"
#include "hostsim/project.h"
#include "hostsim/time_base.h"

namespace hostsim {

// Errors the suites return, as the host does: 0 is success.
inline constexpr AegpErr kErrGeneric = 1;
inline constexpr AegpErr kErrParameter = 3;  // a bad handle or a null pointer
inline constexpr AegpErr kErrRefused = 6;    // the operation is not allowed in this state
inline constexpr AegpErr kErrInjected = 17;  // a failure asked for through the control channel

enum class HandleKind {
    Project,
    Item,
    Comp,
    Layer,
    View,
    Panel,
    Stream,
    Memory,
    RenderOptions,
    Receipt,
    World
};

struct World;

// What a render handle holds: the options' settings, or a receipt's rendered world (the
// world handle is owned by its receipt and goes with it).
struct RenderState {
    double time = 0;
    int downsampleX = 1, downsampleY = 1;
    AegpWorldType worldType = kWorld8;
    std::shared_ptr<World> world;
    struct HandleCell* worldCell = nullptr;
};

// What a handle points at. Handles are addresses of cells; a cell for something deleted
// stays valid as an address but finds nothing, so stale handles fail instead of crashing.
struct HandleCell {
    HandleKind kind = HandleKind::Project;
    int id = 0;      // item or layer id
    int stream = 0;  // streams: the stream number
    // Memory: names are UTF-16 (`text`), script texts are bytes (`bytes`); NUL-terminated
    // on lock either way.
    std::u16string text;
    std::string bytes;
    bool wide = true;
    std::shared_ptr<RenderState> render;  // render options, receipts and worlds
    int locks = 0;
};

struct MenuEntry {
    AegpCommand command = 0;
    std::string name;
    AegpMenuId menu = 0;
    int32_t position = 0;
    bool enabled = false;
    bool checked = false;
};

class Host {
  public:
    Host() = default;
    // Handles the plug-in never gave back (or the host refused to take back) die with it.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Project project;

    // --- the basic suite's bookkeeping ---
    std::map<std::string, int> suitesHeld;  // name -> acquired and not released
    std::map<std::string, int> faults;      // call name -> failures still to give
    // Consumes one injected failure of `call`; true when the call must fail.
    bool fails(const char* call);

    // --- handles ---
    void* handleFor(HandleKind kind, int id);  // persistent: project, items, comps, layers
    HandleCell* newCell(HandleKind kind, int id, int stream = 0);  // streams, memory
    void freeCell(HandleCell* cell);
    HandleCell* cell(const void* handle, HandleKind kind);
    Item* item(const void* handle);
    Composition* comp(const void* handle, Item** owner = nullptr);
    Layer* layer(const void* handle, Composition** owner = nullptr);
    Stream* stream(const void* handle, HandleCell** cellOut = nullptr);
    int liveStreams() const;
    int liveMemory() const;
    int liveRenderHandles() const;  // render options and frame receipts not given back

    // --- rendering ---
    // 0: worlds of the type the render options ask for; else always this type (to show a
    // plug-in a world it must not encode).
    AegpWorldType forcedWorldType = 0;
    int framesRendered = 0;
    // Times a plug-in asked for the 8-bit pixels of a deeper world (the host refuses).
    int baseAddr8OfDeeperWorlds = 0;

    // --- what the plug-in registered ---
    struct CommandHookEntry {
        AegpCommand command;
        AegpCommandHook hook;
        AegpHookRefcon refcon;
    };
    std::vector<std::string> registrations;  // names of the register calls, in order
    std::vector<CommandHookEntry> commandHooks;
    AegpUpdateMenuHook updateMenuHook = nullptr;
    AegpHookRefcon updateMenuRefcon = nullptr;
    AegpDeathHook deathHook = nullptr;
    AegpHookRefcon deathRefcon = nullptr;
    AegpIdleHook idleHook = nullptr;
    AegpHookRefcon idleRefcon = nullptr;
    // A host busy with a modal dialog or a render makes no idle calls; the control
    // channel's "pauseIdle" holds them back until this time (monotonic milliseconds).
    uint64_t idlePausedUntilMs = 0;
    bool idlePaused() const;
    // Calls the plug-in's idle hook unless idle calls are held back.
    void callIdleHook(int32_t* maxSleep);
    // Every suite call the plug-in made, for the count per pass, and by the call's name.
    uint64_t hostCalls = 0;
    std::map<std::string, uint64_t> callsByName;
    // How long each idle call held the main thread (microseconds), since the control
    // channel's "idleTimes" last read them; the oldest go past a million calls.
    std::vector<uint32_t> idleCallMicroseconds;
    AegpGlobalRefcon globalRefcon = nullptr;
    std::vector<MenuEntry> menu;
    AegpCommand nextCommand = 10000;

    // --- the workspace panel ---
    std::string panelMatchName;
    AegpCreatePanelHook createPanelHook = nullptr;
    AegpHookRefcon createPanelRefcon = nullptr;
    bool panelShown = false;
    bool panelCreated = false;
    std::string panelTitle;
    AegpPanelFunctions panelFunctions{};
    AegpPanelRefcon panelRefcon = nullptr;
    AegpWindow panelWindow = nullptr;

    // Modal dialogs a command opened (hostsim only counts them).
    int dialogsOpened = 0;
    // Menu texts that resolve to another command than hostsim's own, as a host in another
    // language or version may resolve them (tests use it to point a layout at Go to Time).
    std::map<std::string, AegpCommand> menuCommandOverrides;

    // The host's side of the menu and panel, as a user drives them.
    void runCommand(AegpCommand command);
    void updateMenus();
    bool showPanel(bool show);  // false when no panel is registered
    bool toggleVisibility(const std::string& matchName);

    AegpBasicSuite* basicSuite();

  private:
    std::deque<HandleCell> persistent_;
    std::map<std::pair<HandleKind, int>, HandleCell*> persistentIndex_;
    std::set<const void*> live_;
    std::set<HandleCell*> owned_;  // streams and memory, freed by the plug-in
};

Host& host();
// A host as hostsim starts, for in-process tests that run one session after another (the
// plug-in must have given every handle back first).
void resetHostForTesting();

}  // namespace hostsim
