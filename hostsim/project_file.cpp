// A project described in JSON, for --project:
//   {"active": "Comp", "items": [
//     {"type": "comp", "name": "Comp", "width": 1920, "height": 1080, "fps": 30,
//      "duration": 10, "time": 0, "background": [r, g, b],
//      "layers": [{"type": "camera" | "solid" | "null", "name": "...", "video": true,
//                  "color": [r, g, b], "size": [w, h], "position": [x, y, z],
//                  "orientation": [x, y, z], "zoom": 1800}]},
//     {"type": "folder", "name": "..."},
//     {"type": "footage", "name": "...", "width": 1920, "height": 1080, "duration": 8,
//      "fps": 30}]}
// Layers are listed top first, as the host's timeline shows them.
#include <algorithm>
#include <string>

#include "hostsim/project.h"
#include "hostsim/time_base.h"
#include "pairing/json.h"
#include "platform/files.h"

namespace hostsim {

namespace {

// 64 << 20 is 67,108,864 bytes. The message for TooLarge in loadProjectFile spells this out as 64
// MiB, so the two change together.
constexpr size_t kProjectFileLimit = 64 << 20;  // room for 100,000 layers and more

// Turns parsed JSON into items and layers of the project. A method that meets a bad value records
// it through `fail` and returns false, and each caller passes that false straight up, so reading
// stops at the first problem. The project is filled as reading goes on: after a failure it still
// holds what was added before it.
struct Reader {
    std::string error;

    // Returns false so that a check can report and leave in one statement. `where` grows on the
    // way down, giving for instance "demo.json: item 2 layer 3: "color" must hold numbers".
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
    // An absent key counts as success and leaves `*out` alone, so callers put the default there
    // first. Both bounds are allowed values.
    bool number(const JsonValue& object, const char* key, double* out, const std::string& where,
                double low, double high) {
        const JsonValue* v = object.find(key);
        if (!v) return true;
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // refused too.
        if (v->kind != JsonValue::Number || !(v->number >= low && v->number <= high))
            return fail(where, std::string("\"") + key + "\" must be a number from " +
                                   std::to_string(low) + " to " + std::to_string(high));
        *out = v->number;
        return true;
    }
    // Optional like `number`. `count` may be at most 3, the size of a Vec3; with 2, as for "size",
    // the third component stays as it was.
    bool vector(const JsonValue& object, const char* key, size_t count, Vec3* out,
                const std::string& where) {
        const JsonValue* v = object.find(key);
        if (!v) return true;
        if (v->kind != JsonValue::Array || v->elements.size() != count)
            return fail(where, std::string("\"") + key + "\" must be an array of " +
                                   std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            if (v->elements[i].kind != JsonValue::Number)
                return fail(where, std::string("\"") + key + "\" must hold numbers");
            (*out)[i] = v->elements[i].number;
        }
        return true;
    }
    bool text(const JsonValue& object, const char* key, std::string* out, const std::string& where,
              bool required) {
        const JsonValue* v = object.find(key);
        // Only a missing key depends on `required`; a key that is present must hold a non-empty
        // string either way.
        if (!v) return required ? fail(where, std::string("\"") + key + "\" is missing") : true;
        if (v->kind != JsonValue::String || v->text.empty())
            return fail(where, std::string("\"") + key + "\" must be a non-empty string");
        *out = v->text;
        return true;
    }

    bool layer(Project& project, Composition& comp, const JsonValue& json,
               const std::string& where) {
        if (json.kind != JsonValue::Object) return fail(where, "a layer must be an object");
        std::string type, name;
        if (!text(json, "type", &type, where, true) || !text(json, "name", &name, where, true))
            return false;
        std::optional<LayerType> found = layerTypeByName(type);
        if (!found) return fail(where, "unknown layer type \"" + type + "\"");
        LayerType layerType = *found;
        // Listed top first: each new layer goes to the bottom.
        Layer& layer = project.addLayer(comp, layerType, name);
        // addLayer puts the new layer at index 0 and the rotation moves it to the end: with A and
        // B read, C gives C, A, B and then A, B, C. The deque holds pointers, so `layer` still
        // refers to the same object afterwards.
        std::rotate(comp.layers.begin(), comp.layers.begin() + 1, comp.layers.end());
        // Without the key the layer keeps the default, true. Numbers such as 0 or 1 are refused.
        if (const JsonValue* video = json.find("video")) {
            if (video->kind != JsonValue::Bool)
                return fail(where, "\"video\" must be true or false");
            layer.video = video->boolean;
        }
        // Starts from the layer's own size, so a layer without "size" gets the same values written
        // back.
        Vec3 size{layer.width, layer.height, 0};
        if (!vector(json, "color", 3, &layer.color, where) ||
            !vector(json, "size", 2, &size, where) ||
            !vector(json, "position", 3, &layer.streams[StreamId::Position].value, where) ||
            !vector(json, "orientation", 3, &layer.streams[StreamId::Orientation].value, where))
            return false;
        layer.width = size[0];
        layer.height = size[1];
        // Indexing `streams` inserts an entry when there is none, so the type is tested first: a
        // solid or null must not gain a Zoom stream. Its "zoom" key is ignored.
        if (layerType == LayerType::Camera &&
            !number(json, "zoom", &layer.streams[StreamId::Zoom].value[0], where, 1, 1e6))
            return false;
        return true;
    }

    bool item(Project& project, const JsonValue& json, const std::string& where) {
        if (json.kind != JsonValue::Object) return fail(where, "an item must be an object");
        std::string type, name;
        if (!text(json, "type", &type, where, true) || !text(json, "name", &name, where, true))
            return false;
        // Names must be unique because "active" finds its item by name. The test comes before
        // addItem, or the item would find itself.
        if (project.itemByName(name)) return fail(where, "two items are named \"" + name + "\"");
        if (type == "folder") {
            project.addItem(ItemType::Folder, name);
            return true;
        }
        if (type == "footage") {
            Item& footage = project.addItem(ItemType::Footage, name);
            // Defaults for absent keys, since a new Item has zero for its size and duration. Sizes
            // are read as doubles and cut to whole pixels below: 1920.7 becomes 1920.
            double w = 1920, h = 1080, d = 10, fps = 30;
            if (!number(json, "width", &w, where, 1, 30000) ||
                !number(json, "height", &h, where, 1, 30000) ||
                !number(json, "duration", &d, where, 0, 86400) ||
                !number(json, "fps", &fps, where, 1, 999))
                return false;
            footage.width = static_cast<int>(w);
            footage.height = static_cast<int>(h);
            footage.duration = d;
            footage.fps = fps;
            return true;
        }
        if (type != "comp") return fail(where, "unknown item type \"" + type + "\"");
        Item& item = project.addItem(ItemType::Comp, name);
        Composition& comp = *item.comp;
        double w = comp.width, h = comp.height;
        if (!number(json, "width", &w, where, 4, 30000) ||
            !number(json, "height", &h, where, 4, 30000) ||
            !number(json, "fps", &comp.fps, where, 1, 999) ||
            !number(json, "duration", &comp.duration, where, 0.01, 86400) ||
            !number(json, "time", &comp.time, where, 0, 86400) ||
            !vector(json, "background", 3, &comp.background, where))
            return false;
        comp.fps = frameRateOf(comp.fps).fps();  // 23.976 is NTSC's 24000/1001
        comp.width = static_cast<int>(w);
        comp.height = static_cast<int>(h);
        // Checked once both values are known, as either may be a default: a time of 12 with no
        // "duration" fails against the default 10.
        if (comp.time >= comp.duration) return fail(where, "\"time\" must lie before \"duration\"");
        // The viewer keeps a time of its own, which would otherwise stay at 0.
        comp.viewer.time = comp.time;
        if (const JsonValue* layers = json.find("layers")) {
            if (layers->kind != JsonValue::Array) return fail(where, "\"layers\" must be an array");
            for (size_t i = 0; i < layers->elements.size(); ++i)
                if (!layer(project, comp, layers->elements[i],
                           where + " layer " + std::to_string(i + 1)))
                    return false;
        }
        return true;
    }
};

}  // namespace

// `error` must not be null: every failure writes to it, and success leaves it untouched.
bool loadProjectFile(const std::string& path, Project& project, std::string* error) {
    std::string text;
    switch (lmv_platform::readWholeFile(path, kProjectFileLimit, &text)) {
        case lmv_platform::ReadStatus::Ok:
            break;
        case lmv_platform::ReadStatus::Missing:
            *error = path + ": no such file";
            return false;
        case lmv_platform::ReadStatus::TooLarge:
            *error = path + ": larger than 64 MiB";
            return false;
        case lmv_platform::ReadStatus::Failed:
            *error = path + ": cannot be read";
            return false;
    }
    JsonValue root;
    if (!parseJsonDocument(text, root) || root.kind != JsonValue::Object) {
        *error = path + ": not a JSON object";
        return false;
    }
    const JsonValue* items = root.find("items");
    if (!items || items->kind != JsonValue::Array || items->elements.empty()) {
        *error = path + ": \"items\" must be a non-empty array";
        return false;
    }
    Reader reader;
    for (size_t i = 0; i < items->elements.size(); ++i) {
        if (!reader.item(project, items->elements[i], path + ": item " + std::to_string(i + 1))) {
            *error = reader.error;
            return false;
        }
    }
    // Resolved after all items are read, so it may name any of them. Without the key,
    // `project.active` stays as the caller had it.
    if (const JsonValue* active = root.find("active")) {
        // A value that is not a string becomes null here and gets the same message as an unknown
        // name.
        Item* item = active->kind == JsonValue::String ? project.itemByName(active->text) : nullptr;
        if (!item) {
            *error = path + ": \"active\" must name an item";
            return false;
        }
        project.active = item;
    }
    return true;
}

}  // namespace hostsim
