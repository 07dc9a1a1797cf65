// The host's commands by id and by menu text: the play/pause toggle, the viewer layouts and
// the Go to Time dialog.
#include <cstdio>
#include <string>

#include "hostsim/host.h"
#include "hostsim/playback.h"

namespace hostsim {

namespace {

struct MenuCommand {
    const char* name;
    AegpCommand id;
    int views;  // 0: not a layout
};

// Layout ids are hostsim's own; scripts find them by menu text, as they must in the host.
constexpr MenuCommand kMenuCommands[] = {
    {"1 View", 4101, 1},  {"2 Views Horizontal", 4102, 2}, {"2 Views Vertical", 4103, 2},
    {"4 Views", 4104, 4}, {"Go to Time...", 2154, 0},      {"Play/Pause", kPlayPauseCommand, 0},
};

const MenuCommand* commandById(AegpCommand id) {
    for (const MenuCommand& c : kMenuCommands)
        if (c.id == id) return &c;
    return nullptr;
}

void applyLayout(Composition& comp, const MenuCommand& layout) {
    Viewer& viewer = comp.viewer;
    viewer.layout = layout.name;
    // Views that stay keep their cameras; new ones look through the active camera.
    viewer.views.resize(static_cast<size_t>(layout.views), std::nullopt);
    if (viewer.activeView >= layout.views) viewer.activeView = 0;
    ++viewer.changes;
}

}  // namespace

AegpCommand menuCommandId(const std::string& name) {
    auto overridden = host().menuCommandOverrides.find(name);
    if (overridden != host().menuCommandOverrides.end()) return overridden->second;
    for (const MenuCommand& c : kMenuCommands)
        if (name == c.name) return c.id;
    return 0;
}

int viewCountOf(const std::string& layout) {
    for (const MenuCommand& c : kMenuCommands)
        if (layout == c.name && c.views > 0) return c.views;
    return 1;
}

bool runHostCommand(AegpCommand command) {
    const MenuCommand* known = commandById(command);
    if (!known) return false;
    Item* item = host().project.active;
    // Without an active composition the host has nothing to apply these to and ignores them.
    if (!item || !item->comp) return true;
    if (command == kPlayPauseCommand) {
        togglePreview(*item);
    } else if (known->views > 0) {
        applyLayout(*item->comp, *known);
    } else {
        // A modal dialog in the host; a script must never open it unasked.
        ++host().dialogsOpened;
        std::fprintf(stderr, "hostsim: the \"%s\" dialog opened\n", known->name);
    }
    return true;
}

}  // namespace hostsim
