// The model is two layers: native functions over the project, addressed by item and layer
// ids (this file's C++ half), and the classes scripts see, written in JavaScript on top of
// them (the prelude below). Every native looks its object up again by id, so a script that
// holds an object whose item or layer was deleted gets the host's "Object is invalid" error.
#include "hostsim/script/object_model.h"

#include <cmath>
#include <string>

#include "hostsim/host.h"
#include "hostsim/playback.h"
#include "hostsim/script/script_text.h"

namespace hostsim {

namespace {

// AutoOrientType's values (the guide names them; the numbers are ours).
constexpr int kNoAutoOrient = 4212, kAlongPath = 4213, kTowardPointOfInterest = 4214,
              kCharactersTowardCamera = 4215;

// Raises the host's error for an object whose item or layer is gone (does not return).
[[noreturn]] void invalidObject(duk_context* ctx) {
    (void)duk_error(ctx, DUK_ERR_ERROR, "Object is invalid");
    __builtin_unreachable();  // the engine raises its error as an exception
}

// Resolves a stack argument holding an item id. duk_require_int raises a TypeError for a value
// that is not a number, and an id the project does not have ends in invalidObject, so the pointer
// a caller receives is not null. Callers use it within one native call; what script objects keep
// is the id.
Item* itemArg(duk_context* ctx, duk_idx_t index) {
    Item* item = host().project.itemById(duk_require_int(ctx, index));
    if (!item) invalidObject(ctx);
    return item;
}

// Like itemArg, but the item must also hold a composition: a live footage or folder id gets the
// same error as a deleted one. It hands back the Item and not its Composition because compSetTime
// and openInViewer need the item itself.
Item* compArg(duk_context* ctx, duk_idx_t index) {
    Item* item = itemArg(ctx, index);
    if (!item->comp) invalidObject(ctx);
    return item;
}

// Resolves a layer id. owner, when given, receives the composition the layer is in, which the id
// alone does not tell: layerGet needs it for the index, and layerSetParent to compare the
// compositions of two layers.
Layer* layerArg(duk_context* ctx, duk_idx_t index, Composition** owner = nullptr) {
    Layer* layer = host().project.layerById(duk_require_int(ctx, index), owner);
    if (!layer) invalidObject(ctx);
    return layer;
}

// Checks a 0-based view index against the views the viewer has now, since a script's view object
// keeps only a composition id and an index. With two views, 0 and 1 pass while -1 and 2 are
// refused.
size_t viewArg(duk_context* ctx, Composition& comp, duk_idx_t index) {
    int view = duk_require_int(ctx, index);
    // The sign is tested first because a negative int cast to size_t would become a huge number.
    if (view < 0 || static_cast<size_t>(view) >= comp.viewer.views.size()) invalidObject(ctx);
    return static_cast<size_t>(view);
}

// Pushes UTF-8 project text as a script string. It returns 1, which tells Duktape that the top of
// the stack is the result, so a getter can end with this call.
duk_ret_t pushText(duk_context* ctx, const std::string& text) {
    std::string engine = utf8ToEngine(text);
    // The length is passed along, so the text is not cut at a zero byte.
    duk_push_lstring(ctx, engine.data(), engine.size());
    return 1;
}

// Gives 0 when there is no active item, and the prelude's item() turns 0 into null. An item with
// the id 0 could therefore not be told from none.
duk_ret_t activeItem(duk_context* ctx) {
    Item* item = host().project.scriptActiveItem();
    duk_push_int(ctx, item ? item->id : 0);
    return 1;
}

// The selected items' ids, as an array.
duk_ret_t selection(duk_context* ctx) {
    // duk_push_array returns an absolute stack index, which stays right while ids are pushed above
    // it. Each duk_put_prop_index takes its id off again, so the array is on top at the return.
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t n = 0;
    for (Item* item : host().project.selected) {
        duk_push_int(ctx, item->id);
        duk_put_prop_index(ctx, array, n++);
    }
    return 1;
}

// The upper bound for itemAt, whose indices run from 1 to this count.
duk_ret_t numItems(duk_context* ctx) {
    duk_push_int(ctx, static_cast<int>(host().project.items.size()));
    return 1;
}

duk_ret_t itemAt(duk_context* ctx) {
    int index = duk_require_int(ctx, 0);
    auto& items = host().project.items;
    // Script indices start at 1 and the vector's at 0: with three items, 3 reads items[2], while 0
    // and 4 are a RangeError.
    if (index < 1 || static_cast<size_t>(index) > items.size())
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "Item index %d out of range (1 to %d)", index,
                         static_cast<int>(items.size()));
    duk_push_int(ctx, items[static_cast<size_t>(index) - 1]->id);
    return 1;
}

// The names given here are the keys of itemClasses in the prelude, which picks the script class by
// them, so both sides must change together. Whatever is neither a composition nor footage counts
// as a folder.
duk_ret_t itemType(duk_context* ctx) {
    Item* item = itemArg(ctx, 0);
    duk_push_string(ctx, item->type == ItemType::Comp      ? "CompItem"
                         : item->type == ItemType::Footage ? "FootageItem"
                                                           : "FolderItem");
    return 1;
}

// Answers the item classes' getters by property name. An unknown name gives undefined instead of
// an error, as does numLayers on anything but a composition.
duk_ret_t itemGet(duk_context* ctx) {
    Item* item = itemArg(ctx, 0);
    std::string property = duk_require_string(ctx, 1);
    // Text leaves by its own path and the id as an int; the other properties share the double
    // pushed at the end.
    if (property == "name") return pushText(ctx, item->name);
    if (property == "id") {
        duk_push_int(ctx, item->id);
        return 1;
    }
    // Null for footage and folders. Each branch below except numLayers then falls back to the
    // item's own field.
    const Composition* c = item->comp.get();
    double value = 0;
    if (property == "duration")
        value = c ? c->duration : item->duration;
    else if (property == "width")
        value = c ? c->width : item->width;
    else if (property == "height")
        value = c ? c->height : item->height;
    else if (property == "time")
        value = c ? c->time : item->time;
    else if (property == "frameDuration")
        value = c ? c->frameDuration() : 1.0 / item->fps;
    else if (property == "frameRate")
        value = c ? c->fps : item->fps;
    else if (c && property == "numLayers")
        value = static_cast<double>(c->layers.size());
    else
        return 0;  // undefined
    duk_push_number(ctx, value);
    return 1;
}

// A footage item's time (AVItem.time, read/write), inside its duration.
duk_ret_t footageSetTime(duk_context* ctx) {
    // Takes any item, since the prelude puts this setter on AVItem. CompItem defines its own time
    // over it, so a composition's time goes through compSetTime instead.
    Item* item = itemArg(ctx, 0);
    if (!duk_is_number(ctx, 1))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "Unable to set \"time\": a number is required");
    // isfinite is needed besides the range test because NaN compares false with both bounds and
    // would pass. Both ends are allowed: for a duration of 10, the times 0 and 10 pass and 10.01
    // is refused.
    double seconds = duk_get_number(ctx, 1);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > item->duration)
        return duk_error(ctx, DUK_ERR_RANGE_ERROR,
                         "Unable to set \"time\": value out of range (0 to %g)", item->duration);
    item->time = seconds;
    return 0;
}

// The composition's counterpart of footageSetTime, with the same limits. A string such as "2" is
// refused rather than converted, as duk_is_number looks only at the value's type.
duk_ret_t compSetTime(duk_context* ctx) {
    Item* item = compArg(ctx, 0);
    if (!duk_is_number(ctx, 1))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "Unable to set \"time\": a number is required");
    double seconds = duk_get_number(ctx, 1);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > item->comp->duration)
        return duk_error(ctx, DUK_ERR_RANGE_ERROR,
                         "Unable to set \"time\": value out of range (0 to %g)",
                         item->comp->duration);
    // The move goes through seekComposition instead of a plain write to the composition's time,
    // and that call takes the Item.
    seekComposition(*item, seconds);
    return 0;
}

// A layer by 1-based index (an error out of range) or by name (0 when none has it).
duk_ret_t compLayer(duk_context* ctx) {
    Composition& comp = *compArg(ctx, 0)->comp;
    if (duk_is_number(ctx, 1)) {
        // Read as a double so that 1.5 can be refused instead of cut to 1. The range test is
        // written as a negated "inside", which also refuses NaN: its comparisons are false, so the
        // negation is true.
        double index = duk_get_number(ctx, 1);
        if (!(index >= 1 && index <= static_cast<double>(comp.layers.size())) ||
            index != std::floor(index))
            return duk_error(ctx, DUK_ERR_RANGE_ERROR, "Layer index %g out of range (1 to %d)",
                             index, static_cast<int>(comp.layers.size()));
        // Only the id goes back. The prelude then asks for the layer's kind and wraps the id as a
        // CameraLayer or an AVLayer.
        duk_push_int(ctx, comp.layers[static_cast<size_t>(index) - 1]->id);
        return 1;
    }
    if (!duk_is_string(ctx, 1))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "layer() takes a layer index or a layer name");
    // Layer names are kept in UTF-8, so the key is converted before the comparison, which is exact
    // and minds upper and lower case.
    std::string name = engineToUtf8(duk_get_string(ctx, 1));
    // The search starts at index 1, so of several layers with the same name the one with the
    // lowest index is found.
    for (const auto& layer : comp.layers) {
        if (layer->name == name) {
            duk_push_int(ctx, layer->id);
            return 1;
        }
    }
    // The prelude makes null of 0, so a name that no layer has is an answer a script can test for,
    // unlike an index out of range.
    duk_push_int(ctx, 0);
    return 1;
}

// Answers the prelude's Layer getters by property name. kind is not offered to scripts: the
// prelude compares it with 'camera' to choose the wrapper class.
duk_ret_t layerGet(duk_context* ctx) {
    Composition* comp = nullptr;
    Layer* layer = layerArg(ctx, 0, &comp);
    std::string property = duk_require_string(ctx, 1);
    if (property == "name") return pushText(ctx, layer->name);
    if (property == "kind") return pushText(ctx, layerTypeName(layer->type));
    if (property == "enabled") {
        duk_push_boolean(ctx, layer->video);
        return 1;
    }
    if (property == "index") {
        // The index is not stored but found by comparing pointers, so it follows the present order
        // of the layers, and equal names do not confuse it.
        for (size_t i = 0; i < comp->layers.size(); ++i)
            if (comp->layers[i].get() == layer) duk_push_int(ctx, static_cast<int>(i) + 1);
        return 1;
    }
    if (property == "parent") {
        // 0 means no parent. The prelude's layer() turns it into null, and any other id into a
        // layer object.
        duk_push_int(ctx, layer->parentId);
        return 1;
    }
    if (property == "autoOrient") {
        // Folds two flags into one number. alongPath is looked at first and would win if both were
        // set; layerSetAutoOrient leaves at most one of them set.
        duk_push_int(ctx, layer->alongPath    ? kAlongPath
                          : layer->autoOrient ? kTowardPointOfInterest
                                              : kNoAutoOrient);
        return 1;
    }
    return 0;
}

// Layer.autoOrient = an AutoOrientType. Characters toward the camera is for per-character 3D
// text layers only, which hostsim has none of (the refusal's wording is ours).
duk_ret_t layerSetAutoOrient(duk_context* ctx) {
    Layer* layer = layerArg(ctx, 0, nullptr);
    // A value that is not a number becomes -1, which matches none of the types and so ends in the
    // TypeError below.
    int type = duk_is_number(ctx, 1) ? duk_get_int(ctx, 1) : -1;
    if (type == kCharactersTowardCamera)
        return duk_error(ctx, DUK_ERR_ERROR,
                         "Unable to set \"autoOrient\": characters toward the camera needs a "
                         "per-character 3D text layer");
    if (type != kNoAutoOrient && type != kAlongPath && type != kTowardPointOfInterest)
        return duk_error(ctx, DUK_ERR_TYPE_ERROR,
                         "Unable to set \"autoOrient\": an AutoOrientType is expected");
    // Both flags are written on each accepted call, so choosing one way clears the other, and
    // kNoAutoOrient clears both.
    layer->autoOrient = type == kTowardPointOfInterest;
    layer->alongPath = type == kAlongPath;
    return 0;
}

// Layer.parent = another layer of its composition, or null. A layer cannot be its own
// parent, nor its own descendant's child (the guide does not give the host's wording for
// these refusals; these are ours).
duk_ret_t layerSetParent(duk_context* ctx) {
    Composition* comp = nullptr;
    Layer* layer = layerArg(ctx, 0, &comp);
    int parentId = duk_require_int(ctx, 1);
    // Id 0 is the prelude's way of passing null. It skips the lookup and both checks, and just
    // clears the parent.
    if (parentId != 0) {
        Composition* parentComp = nullptr;
        Layer* parent = layerArg(ctx, 1, &parentComp);
        if (parentComp != comp)
            return duk_error(
                ctx, DUK_ERR_ERROR,
                "Unable to set \"parent\": the parent must be in the same composition");
        // Walks from the new parent up its chain. If B's parent is A and a script sets A's parent
        // to B, the walk goes from B to A, meets the layer itself and refuses. Keeping such loops
        // out is also what lets this walk come to an end.
        for (Layer* up = parent; up;
             up = up->parentId ? host().project.layerById(up->parentId) : nullptr)
            if (up == layer)
                return duk_error(
                    ctx, DUK_ERR_ERROR,
                    "Unable to set \"parent\": a layer cannot be parented to itself or "
                    "to one of its children");
    }
    // Reached only when the checks have passed, so a refused call leaves the old parent in place.
    layer->parentId = parentId;
    return 0;
}

duk_ret_t openInViewer(duk_context* ctx) {
    // A footage item or a deleted one raises its error in compArg, before active changes. The
    // prelude's Viewer.setActive comes here as well.
    host().project.active = compArg(ctx, 0);
    return 0;
}

// The prelude's Viewer.views asks this on each read and builds that many view objects, numbered
// from 0.
duk_ret_t viewCount(duk_context* ctx) {
    duk_push_int(ctx, static_cast<int>(compArg(ctx, 0)->comp->viewer.views.size()));
    return 1;
}

// The index is checked before the comparison, so a view that no longer exists is an error and not
// merely false.
duk_ret_t viewIsActive(duk_context* ctx) {
    Composition& comp = *compArg(ctx, 0)->comp;
    duk_push_boolean(ctx, static_cast<int>(viewArg(ctx, comp, 1)) == comp.viewer.activeView);
    return 1;
}

duk_ret_t viewSetActive(duk_context* ctx) {
    Composition& comp = *compArg(ctx, 0)->comp;
    // viewArg runs before the assignment, so activeView keeps its old value when the index is
    // refused.
    comp.viewer.activeView = static_cast<int>(viewArg(ctx, comp, 1));
    return 0;
}

// Gives scripts nothing back. A value that is not a number is refused by duk_require_int before a
// command is run.
duk_ret_t executeCommand(duk_context* ctx) {
    // An id the host does not know does nothing, as in the host.
    runHostCommand(duk_require_int(ctx, 0));
    return 0;
}

duk_ret_t findMenuCommandId(duk_context* ctx) {
    // duk_safe_to_string turns any value into text without raising an error, so a call with no
    // name looks up "undefined".
    duk_push_int(ctx, menuCommandId(engineToUtf8(duk_safe_to_string(ctx, 0))));
    return 1;
}

// One row of the table below: the name the prelude calls, the function, and its fixed argument
// count. Duktape fills up to that count with undefined and drops what exceeds it, so a native can
// look at each index below the count.
struct Native {
    const char* name;
    duk_c_function function;
    duk_idx_t arguments;
};

// Each name becomes a property of the object the prelude receives as h, so a native called there
// needs a row here with the same spelling. The order of the rows has no effect.
constexpr Native kNatives[] = {
    {"activeItem", activeItem, 0},
    {"footageSetTime", footageSetTime, 2},
    {"selection", selection, 0},
    {"numItems", numItems, 0},
    {"itemAt", itemAt, 1},
    {"itemType", itemType, 1},
    {"itemGet", itemGet, 2},
    {"compSetTime", compSetTime, 2},
    {"compLayer", compLayer, 2},
    {"layerGet", layerGet, 2},
    {"layerSetParent", layerSetParent, 2},
    {"layerSetAutoOrient", layerSetAutoOrient, 2},
    {"openInViewer", openInViewer, 1},
    {"viewCount", viewCount, 1},
    {"viewIsActive", viewIsActive, 2},
    {"viewSetActive", viewSetActive, 2},
    {"executeCommand", executeCommand, 1},
    {"findMenuCommandId", findMenuCommandId, 1},
};

// The classes scripts see. Constructors cannot be called by scripts (the host makes these
// objects), but they exist for `instanceof`. Properties are accessors that ask the host
// each time, so a value is never stale.
constexpr char kPrelude[] = R"JS(
(function (h, global) {
  'use strict';
  // The language the host gives scripts lacks these; the model keeps its own references,
  // taken before they are removed from what scripts see.
  var create = Object.create, define = Object.defineProperty, ProxyOf = Proxy;
  function each(list, fn) { for (var i = 0; i < list.length; i++) fn(list[i]); }
  function hostClass(name, base) {
    var C = function () { throw new Error(name + ' objects are made by the host'); };
    if (base) C.prototype = create(base.prototype);
    define(C.prototype, 'constructor', { value: C });
    // The host's objects name their class: String(app.project) is "[object Project]".
    define(C.prototype, 'toString', { value: function () { return '[object ' + name + ']'; } });
    global[name] = C;
    return C;
  }
  function property(C, name, get, set) {
    define(C.prototype, name, { get: get, set: set, enumerable: true });
  }
  function method(C, name, fn) {
    define(C.prototype, name, { value: fn });
  }
  function wrap(C, id) {
    var o = create(C.prototype);
    define(o, '__id', { value: id });
    return o;
  }
  function readOnly(name) {
    return function () { throw new Error('Unable to set "' + name + '": it is read-only'); };
  }

  var Application = hostClass('Application'), Project = hostClass('Project');
  // The guide's hierarchy: CompItem and FootageItem are AVItems, a FolderItem is an Item.
  var Item = hostClass('Item'), AVItem = hostClass('AVItem', Item);
  var CompItem = hostClass('CompItem', AVItem), FootageItem = hostClass('FootageItem', AVItem);
  var FolderItem = hostClass('FolderItem', Item);
  var Layer = hostClass('Layer'), AVLayer = hostClass('AVLayer', Layer);
  var CameraLayer = hostClass('CameraLayer', Layer);
  var Viewer = hostClass('Viewer'), View = hostClass('View');
  var itemClasses = { CompItem: CompItem, FootageItem: FootageItem, FolderItem: FolderItem };

  function item(id) { return id ? wrap(itemClasses[h.itemType(id)], id) : null; }
  function layer(id) {
    return id ? wrap(h.layerGet(id, 'kind') === 'camera' ? CameraLayer : AVLayer, id) : null;
  }

  each(['name', 'id'], function (p) {
    property(Item, p, function () { return h.itemGet(this.__id, p); }, readOnly(p));
  });
  each(['duration', 'width', 'height', 'frameDuration', 'frameRate'], function (p) {
    property(AVItem, p, function () { return h.itemGet(this.__id, p); }, readOnly(p));
  });
  property(AVItem, 'time', function () { return h.itemGet(this.__id, 'time'); },
           function (t) { h.footageSetTime(this.__id, t); });
  property(CompItem, 'numLayers', function () { return h.itemGet(this.__id, 'numLayers'); },
           readOnly('numLayers'));
  property(CompItem, 'time', function () { return h.itemGet(this.__id, 'time'); },
           function (t) { h.compSetTime(this.__id, t); });
  method(CompItem, 'layer', function (key) { return layer(h.compLayer(this.__id, key)); });
  method(CompItem, 'openInViewer', function () {
    h.openInViewer(this.__id);
    return wrap(Viewer, this.__id);
  });

  each(['name', 'index', 'enabled'], function (p) {
    property(Layer, p, function () { return h.layerGet(this.__id, p); }, readOnly(p));
  });
  property(Layer, 'parent', function () { return layer(h.layerGet(this.__id, 'parent')); },
           function (parent) {
             if (parent !== null && !(parent instanceof Layer))
               throw new TypeError('Unable to set "parent": a Layer or null is expected');
             h.layerSetParent(this.__id, parent === null ? 0 : parent.__id);
           });
  property(Layer, 'autoOrient', function () { return h.layerGet(this.__id, 'autoOrient'); },
           function (type) { h.layerSetAutoOrient(this.__id, type); });
  global.AutoOrientType = { NO_AUTO_ORIENT: 4212, ALONG_PATH: 4213,
                            CAMERA_OR_POINT_OF_INTEREST: 4214, CHARACTERS_TOWARD_CAMERA: 4215 };

  // A view as the scripting guide describes it (other/view): "active", "options" and
  // setActive(), and no camera: which camera a view looks through is chosen in the viewer's
  // menu, not by scripts. Its options keep what a script set, per view.
  var ViewOptions = hostClass('ViewOptions'), viewOptions = {};
  function checked(name, test, what) {
    return function (value) {
      if (!test(value)) throw new TypeError('Unable to set "' + name + '": ' + what);
      this.__values[name] = value;
    };
  }
  function isBoolean(v) { return typeof v === 'boolean'; }
  function between(low, high) {
    return function (v) { return typeof v === 'number' && isFinite(v) && v >= low && v <= high; };
  }
  var optionDefaults = { checkerboards: false, exposure: 0, zoom: 1, guidesLocked: false,
                         guidesSnap: false, guidesVisibility: true, rulers: false };
  each(['checkerboards', 'guidesLocked', 'guidesSnap', 'guidesVisibility', 'rulers'],
       function (p) {
    property(ViewOptions, p, function () { return this.__values[p]; },
             checked(p, isBoolean, 'a boolean is required'));
  });
  property(ViewOptions, 'exposure', function () { return this.__values.exposure; },
           checked('exposure', between(-40, 40), 'a number from -40 to 40 is required'));
  property(ViewOptions, 'zoom', function () { return this.__values.zoom; },
           checked('zoom', between(0.01, 16), 'a number from 0.01 to 16 is required'));
  function options(compId, index) {
    var key = compId + '/' + index;
    if (!viewOptions[key]) {
      var values = {};
      for (var name in optionDefaults) values[name] = optionDefaults[name];
      viewOptions[key] = values;
    }
    var target = create(ViewOptions.prototype);
    define(target, '__values', { value: viewOptions[key] });
    return target;
  }

  function view(compId, index) {
    var target = create(View.prototype);
    define(target, 'active', {
      enumerable: true, get: function () { return h.viewIsActive(compId, index); } });
    define(target, 'options', {
      enumerable: true, get: function () { return options(compId, index); } });
    define(target, 'setActive', {
      value: function () { h.viewSetActive(compId, index); return true; } });
    // A view takes no properties but its own: any other name is refused, as the host's
    // objects refuse them.
    return new ProxyOf(target, {
      set: function (t, key) {
        if (key === 'active' || key === 'options')
          throw new Error('Unable to set "' + String(key) + '": it is read-only');
        throw new Error('Unable to set "' + String(key) + '": a view has no such property');
      },
      defineProperty: function (t, key) {
        throw new Error('Unable to set "' + String(key) + '": a view has no such property');
      }
    });
  }
  property(Viewer, 'views', function () {
    var out = [], n = h.viewCount(this.__id);
    for (var i = 0; i < n; i++) out.push(view(this.__id, i));
    return out;
  }, readOnly('views'));
  method(Viewer, 'setActive', function () { h.openInViewer(this.__id); return true; });

  var project = wrap(Project, 0);
  property(Project, 'activeItem', function () { return item(h.activeItem()); },
           readOnly('activeItem'));
  property(Project, 'numItems', function () { return h.numItems(); }, readOnly('numItems'));
  property(Project, 'selection', function () {
    var ids = h.selection(), out = [];
    for (var i = 0; i < ids.length; i++) out.push(item(ids[i]));
    return out;
  }, readOnly('selection'));
  method(Project, 'item', function (index) { return item(h.itemAt(index)); });

  var app = wrap(Application, 0);
  property(Application, 'project', function () { return project; }, readOnly('project'));
  method(Application, 'executeCommand', function (id) { h.executeCommand(id); });
  method(Application, 'findMenuCommandId', function (name) { return h.findMenuCommandId(name); });
  define(global, 'app', { value: app, enumerable: true });
})
)JS";

}  // namespace

// Must run before restrictToHostLanguage on the same context: the prelude takes Object.create,
// Object.defineProperty and Proxy while it is called here, and that step deletes them. The calls
// are unprotected, so an error in the prelude goes on to the caller.
void installObjectModel(duk_context* ctx) {
    duk_push_string(ctx, kPrelude);
    duk_push_string(ctx, "prelude");
    // Takes both strings off the stack, the second as the file name for error messages, and leaves
    // a function that returns the value of the source's last expression.
    duk_compile(ctx, DUK_COMPILE_EVAL);
    duk_call(ctx, 0);  // the prelude's value: the function above
    // This object becomes h, through which the prelude reaches the natives. It is not put on the
    // global object, so scripts have no name for it.
    duk_push_object(ctx);
    for (const Native& native : kNatives) {
        // With the function pushed, the object lies at -2. Storing takes the function off, so the
        // object is on top again for the next row.
        duk_push_c_function(ctx, native.function, native.arguments);
        duk_put_prop_string(ctx, -2, native.name);
    }
    // The second argument, on which the prelude defines its classes, AutoOrientType and app.
    duk_push_global_object(ctx);
    duk_call(ctx, 2);
    // Drops the prelude's undefined result, which leaves the stack as it was found.
    duk_pop(ctx);
}

}  // namespace hostsim
