/*
 * Holds the simulated project: items own compositions, compositions own layers, and layers own
 * streams of values and keys. addItem and addLayer build it, and layerIndex_ finds a layer by id
 * without a search, so adding and deleting layers must keep it in step. Reading an animated stream
 * goes through valueAt, which counts on its keys being in time order. undo puts back saved streams
 * first and then reverses single edits. Items and layers are held by unique_ptr, so references to
 * them stay good while the lists grow.
 */
#include "hostsim/project.h"

#include <algorithm>
#include <cmath>

#include "hostsim/key_interpolation.h"

namespace hostsim {

namespace {

struct StreamInfo {
    StreamId id;
    const char* name;
    int dimensions;
};
// One row ties a stream's id, name and dimensions together. makeStream, streamName and
// streamByName search it, so a new stream id needs a row here.
constexpr StreamInfo kStreams[] = {
    {StreamId::PointOfInterest, "pointOfInterest", 3},
    {StreamId::RotateX, "xRotation", 1},
    {StreamId::RotateY, "yRotation", 1},
    {StreamId::Position, "position", 3},
    {StreamId::Rotation, "rotation", 1},
    {StreamId::Orientation, "orientation", 3},
    {StreamId::Zoom, "zoom", 1},
    {StreamId::DepthOfField, "depthOfField", 1},
    {StreamId::FocusDistance, "focusDistance", 1},
    {StreamId::Aperture, "aperture", 1},
    {StreamId::BlurLevel, "blurLevel", 1},
};

Stream makeStream(StreamId id, double x = 0, double y = 0, double z = 0) {
    Stream stream;
    for (const StreamInfo& info : kStreams)
        if (info.id == id) stream.dimensions = info.dimensions;
    stream.value = {x, y, z};
    stream.turnsAsOne = id == StreamId::Orientation;
    // newKey copies this into the spatial flags of the keys it makes.
    stream.spatial = id == StreamId::Position || id == StreamId::PointOfInterest;
    return stream;
}

}  // namespace

const char* streamName(StreamId id) {
    for (const StreamInfo& info : kStreams)
        if (info.id == id) return info.name;
    return "?";
}

std::optional<StreamId> streamByName(const std::string& name) {
    for (const StreamInfo& info : kStreams)
        if (name == info.name) return info.id;
    return std::nullopt;
}

Vec3 Stream::valueAt(double time) const {
    if (keys.empty()) return value;
    // The value is held before the first key and after the last, which leaves the search below a
    // time strictly between two keys.
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The first key at or after `time` (keys are in time order): a long take is searched,
    // not walked.
    auto after = std::lower_bound(keys.begin() + 1, keys.end(), time,
                                  [](const Keyframe& k, double t) { return k.time < t; });
    if (after == keys.end()) return keys.back().value;
    // With keys at 0, 1 and 2 s and a time of 1.5, after is the key at 2 and the segment starts at
    // index 1. The search begins at the second key, so the index cannot go below 0.
    return valueBetweenKeys(*this, static_cast<size_t>(after - keys.begin()) - 1, time);
}

Keyframe Stream::newKey(double time) const {
    Keyframe key;
    key.time = time;
    // The new key starts from the value the stream already has at that time.
    key.value = valueAt(time);
    key.spatialAutoBezier = key.spatialContinuous = spatial;
    return key;
}

const char* layerTypeName(LayerType type) {
    switch (type) {
        case LayerType::Camera:
            return "camera";
        case LayerType::Solid:
            return "solid";
        case LayerType::Null:
            return "null";
    }
    return "?";
}

std::optional<LayerType> layerTypeByName(const std::string& name) {
    // The names come from layerTypeName, so both directions agree; a new type has to be added to
    // this list too.
    for (LayerType type : {LayerType::Camera, LayerType::Solid, LayerType::Null})
        if (name == layerTypeName(type)) return type;
    return std::nullopt;
}

const char* itemTypeName(ItemType type) {
    switch (type) {
        case ItemType::Folder:
            return "folder";
        case ItemType::Comp:
            return "comp";
        case ItemType::Footage:
            return "footage";
    }
    return "?";
}

Item& Project::addItem(ItemType type, std::string name) {
    auto item = std::make_unique<Item>();
    // Items and layers draw on the same counter, so an id given to an item is not given to a
    // layer.
    item->id = nextId_++;
    item->type = type;
    item->name = std::move(name);
    // For the other types comp stays null, so it has to be tested before use.
    if (type == ItemType::Comp) item->comp = std::make_unique<Composition>();
    items.push_back(std::move(item));
    return *items.back();
}

Layer& Project::addLayer(Composition& comp, LayerType type, std::string name) {
    auto layer = std::make_unique<Layer>();
    layer->id = nextId_++;
    layer->type = type;
    layer->name = std::move(name);
    double cx = comp.width / 2.0, cy = comp.height / 2.0;
    layer->streams[StreamId::Position] = makeStream(StreamId::Position, cx, cy, 0);
    layer->streams[StreamId::Orientation] = makeStream(StreamId::Orientation);
    layer->streams[StreamId::Rotation] = makeStream(StreamId::Rotation);
    layer->streams[StreamId::RotateX] = makeStream(StreamId::RotateX);
    layer->streams[StreamId::RotateY] = makeStream(StreamId::RotateY);
    if (type == LayerType::Camera) {
        // A new camera sees the composition as its default view does: from the centre,
        // one zoom distance in front, a zoom that makes the frame's width fill the view.
        double zoom = comp.width * 0.9733;
        // A 1280 by 720 composition gives a zoom of 1245.824 and a position of {640, 360,
        // -1245.824}. The focus distance is the same length, so it reaches the point of interest
        // in the plane z = 0.
        layer->streams[StreamId::Position].value = {cx, cy, -zoom};
        layer->streams[StreamId::Zoom] = makeStream(StreamId::Zoom, zoom);
        layer->streams[StreamId::DepthOfField] = makeStream(StreamId::DepthOfField, 0);
        layer->streams[StreamId::FocusDistance] = makeStream(StreamId::FocusDistance, zoom);
        layer->streams[StreamId::Aperture] = makeStream(StreamId::Aperture, 25.3);
        layer->streams[StreamId::BlurLevel] = makeStream(StreamId::BlurLevel, 100);
        layer->streams[StreamId::PointOfInterest] =
            makeStream(StreamId::PointOfInterest, cx, cy, 0);
        layer->autoOrient = true;
    }
    if (type == LayerType::Null) layer->video = false;
    // Taken before the move below, which leaves layer empty. The raw pointer stays right, because
    // moving a unique_ptr does not move the Layer it owns.
    layerIndex_[layer->id] = {layer.get(), &comp};
    comp.layers.insert(comp.layers.begin(), std::move(layer));
    return *comp.layers.front();
}

namespace {

// The key at `time` (as a call left it), or the end.
std::vector<Keyframe>::iterator keyAtTime(Stream& stream, double time) {
    // The tolerance is there because the same moment reached by different arithmetic can differ in
    // its last digits.
    return std::find_if(stream.keys.begin(), stream.keys.end(),
                        [&](const Keyframe& k) { return std::fabs(k.time - time) <= 1e-9; });
}

void takeBack(Stream& stream, const StreamEdit& edit) {
    switch (edit.kind) {
        case StreamEdit::Kind::StaticValue:
            stream.value = edit.value;
            break;
        case StreamEdit::Kind::KeyInserted:
            if (auto key = keyAtTime(stream, edit.key.time); key != stream.keys.end())
                stream.keys.erase(key);
            break;
        case StreamEdit::Kind::KeyRemoved: {
            // The key goes in after those at or before its time, which keeps the time order
            // valueAt relies on.
            auto at = std::upper_bound(
                stream.keys.begin(), stream.keys.end(), edit.key.time,
                [](double time, const Keyframe& other) { return time < other.time; });
            stream.keys.insert(at, edit.key);
            break;
        }
        case StreamEdit::Kind::KeyEdited:
            // edit.key is the key as it was before the edit, and its time is what finds the
            // present one.
            if (auto key = keyAtTime(stream, edit.key.time); key != stream.keys.end())
                *key = edit.key;
            break;
    }
}

}  // namespace

std::optional<std::string> Project::undo() {
    UndoHistory::Entry entry;
    if (!undo_.takeNewest(entry)) return std::nullopt;
    // Stream by stream, so a stream the host handed out stays the same object.
    for (auto& [where, saved] : entry.before)
        if (Layer* layer = layerById(where.first)) layer->streams[where.second] = std::move(saved);
    // Newest edit first, since each was made on the result of the one before. A key inserted at 2
    // s and then edited first gets its old form back and is then erased. Edits to a layer deleted
    // since are passed over.
    for (auto edit = entry.edits.rbegin(); edit != entry.edits.rend(); ++edit)
        if (Layer* layer = layerById(edit->layerId))
            if (auto found = layer->streams.find(edit->stream); found != layer->streams.end())
                takeBack(found->second, *edit);
    return entry.name;
}

bool Project::deleteLayer(Composition& comp, int layerId) {
    auto found = std::find_if(comp.layers.begin(), comp.layers.end(),
                              [&](const auto& layer) { return layer->id == layerId; });
    if (found == comp.layers.end()) return false;
    // The index holds a raw pointer, so its entry goes together with the layer; left behind, it
    // would make layerById hand out a freed one.
    layerIndex_.erase(layerId);
    comp.layers.erase(found);
    // Its children stay where they are, without a parent.
    for (auto& layer : comp.layers)
        if (layer->parentId == layerId) layer->parentId = 0;
    return true;
}

Item* Project::itemById(int id) {
    for (auto& item : items)
        if (item->id == id) return item.get();
    return nullptr;
}

Item* Project::itemByName(const std::string& name) {
    for (auto& item : items)
        if (item->name == name) return item.get();
    return nullptr;
}

Layer* Project::layerById(int id, Composition** owner) {
    auto found = layerIndex_.find(id);
    if (found == layerIndex_.end()) return nullptr;
    // Written only on success: an unknown id leaves the caller's owner as it was.
    if (owner) *owner = found->second.second;
    return found->second.first;
}

Layer* Project::layerByName(Composition& comp, const std::string& name) {
    // With equal names the frontmost layer wins, which is the one addLayer added last.
    for (auto& layer : comp.layers)
        if (layer->name == name) return layer.get();
    return nullptr;
}

void buildDemoProject(Project& project) {
    Item& main = project.addItem(ItemType::Comp, "Main Comp");
    Composition& comp = *main.comp;
    comp.background = {0.08, 0.09, 0.12};
    struct Solid {
        const char* name;
        Vec3 color;
        Vec3 position;
        double size;
    } solids[] = {
        {"Red Block", {0.85, 0.2, 0.2}, {560, 540, 200}, 300},
        {"Green Block", {0.2, 0.75, 0.3}, {960, 540, 600}, 360},
        {"Blue Block", {0.2, 0.35, 0.9}, {1360, 540, 200}, 300},
        {"Floor", {0.5, 0.5, 0.45}, {960, 900, 400}, 1400},
    };
    // addLayer puts each new layer in front, so the finished order is the reverse of creation:
    // Camera 1, Rig, Floor, Blue Block, Green Block, Red Block.
    for (const Solid& s : solids) {
        Layer& layer = project.addLayer(comp, LayerType::Solid, s.name);
        layer.color = s.color;
        layer.width = layer.height = s.size;
        layer.streams[StreamId::Position].value = s.position;
    }
    Layer& floor = *Project::layerByName(comp, "Floor");
    // A quarter turn about X lays the solid flat.
    floor.streams[StreamId::Orientation].value = {90, 0, 0};
    project.addLayer(comp, LayerType::Null, "Rig");
    project.addLayer(comp, LayerType::Camera, "Camera 1");

    Item& second = project.addItem(ItemType::Comp, "Second Comp");
    second.comp->width = 1280;
    second.comp->height = 720;
    second.comp->fps = 24;
    second.comp->duration = 5;
    Item& footage = project.addItem(ItemType::Footage, "clip.mov");
    footage.width = 1920;
    footage.height = 1080;
    footage.duration = 8;
    project.active = &main;
}

}  // namespace hostsim
