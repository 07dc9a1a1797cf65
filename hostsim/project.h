// hostsim's project: what the host application holds and the suites read and change.
//
// Items (folders, compositions, footage) in project order; compositions hold layers
// (cameras, 3D solids, nulls) whose streams hold a static value or keyframes. Everything is
// owned by the Project and found again by id, so a handle to something deleted is detected
// instead of dangling. Only hostsim's main thread touches it.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stream.h"
#include "undo_history.h"

namespace hostsim {

enum class LayerType { Camera, Solid, Null };
const char* layerTypeName(LayerType type);
std::optional<LayerType> layerTypeByName(const std::string& name);

struct Layer {
    int id = 0;
    std::string name;  // UTF-8
    LayerType type = LayerType::Solid;
    bool video = true;
    // Auto-orientation (the scripting guide's Layer.autoOrient): toward the point of interest
    // (a camera; toward the camera for other layers, which the render does not model), or
    // along the motion path. At most one is on.
    bool autoOrient = false;
    bool alongPath = false;
    int parentId = 0;  // the parent layer's id (same composition); 0: none
    bool threeD = true;
    Vec3 color{0.5, 0.5, 0.5};         // solids: red, green, blue in 0..1
    double width = 100, height = 100;  // solids: size in pixels
    std::map<StreamId, Stream> streams;
};

// The composition's viewer: its preview state and its layout of views, each looking through
// the composition's active camera (nullopt) or through a camera layer of its own.
struct Viewer {
    bool playing = false;
    double time = 0;
    std::string layout = "1 View";
    std::vector<std::optional<std::string>> views{std::nullopt};  // camera name per view
    int activeView = 0;
    // How often a layout command or a script changed this viewer, for tests to see a
    // layout set up again with the same result.
    int changes = 0;
};

struct Composition {
    int width = 1920, height = 1080;
    double fps = 30, duration = 10, time = 0;
    Vec3 background{0, 0, 0};
    // Index order: 0 is the top layer. A deque, since new layers go on top.
    std::deque<std::unique_ptr<Layer>> layers;
    Viewer viewer;

    // `fps` is exact (24000/1001 for 23.976, see time_base.h), so frame times are too.
    double frameDuration() const { return 1.0 / fps; }
};

enum class ItemType { Folder, Comp, Footage };
const char* itemTypeName(ItemType type);

struct Item {
    int id = 0;
    std::string name;
    ItemType type = ItemType::Folder;
    int width = 0, height = 0;  // footage
    double duration = 0;        // footage
    double fps = 30;            // footage
    double time = 0;            // footage: its time when previewed from the Project panel
    std::unique_ptr<Composition> comp;
};

class Project {
  public:
    Item& addItem(ItemType type, std::string name);
    // A new layer on top of the composition (index 0), with the streams its type has.
    Layer& addLayer(Composition& comp, LayerType type, std::string name);
    bool deleteLayer(Composition& comp, int layerId);

    Item* itemById(int id);
    Item* itemByName(const std::string& name);
    Layer* layerById(int id, Composition** owner = nullptr);
    // The layer by 1-based index or by name in one composition.
    static Layer* layerByName(Composition& comp, const std::string& name);

    // The undo history. Every change to a stream is announced first (`willChange`), by
    // the suites and the scripting model alike.
    UndoHistory& undoHistory() { return undo_; }
    const UndoHistory& undoHistory() const { return undo_; }
    // Takes back the newest entry on the layers that still exist: its name, or nullopt
    // when there is nothing to undo.
    std::optional<std::string> undo();

    std::vector<std::unique_ptr<Item>> items;
    // The item the suites call active (AEGP_GetActiveItem: the frontmost viewer's).
    Item* active = nullptr;
    // The items selected in the Project panel. With more than one, scripts see no active item
    // (scripting guide, Project.activeItem: null "if multiple items are selected"); the
    // suites still see `active`.
    std::vector<Item*> selected;
    // What a script's app.project.activeItem is.
    Item* scriptActiveItem() const { return selected.size() > 1 ? nullptr : active; }

  private:
    int nextId_ = 1;
    UndoHistory undo_;
    // Every layer by id with its composition: handles find their layer in one step, so a
    // pass over a project of 100,000 layers stays linear.
    std::unordered_map<int, std::pair<Layer*, Composition*>> layerIndex_;
};

// The demo: a 1920x1080, 30 fps, 10 s composition of coloured 3D solids with a camera and a
// null, a second composition and a footage item.
void buildDemoProject(Project& project);

// Loads a project description (JSON); false with `error` set when it is not one.
bool loadProjectFile(const std::string& path, Project& project, std::string* error);

}  // namespace hostsim
