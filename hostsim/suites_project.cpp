// Item, Item View, Proj, Comp and Layer suites over the project.
#include "hostsim/host.h"
#include "hostsim/suites.h"
#include "platform/utf.h"

namespace hostsim {

namespace {

// Answers a plug-in's questions about the simulated project and makes a few edits to it. Objects
// cross the boundary as opaque handles built from ids: a call resolves its handle through host(),
// checks it and the required output pointers, and only then writes results. Item handles lead to
// comp handles, which carry the id of their item, and those lead on to layers. The functions are
// file-local; plug-ins reach them through the tables returned at the end, where each table member
// has the same name as the string given to HOSTSIM_FAULT.
AegpItemH itemHandle(const Item& item) {
    return static_cast<AegpItemH>(host().handleFor(HandleKind::Item, item.id));
}

AegpErr GetFirstProjItem(AegpProjectH project, AegpItemH* item) {
    HOSTSIM_FAULT("AEGP_GetFirstProjItem");
    // The project handle is only validated; the items always come from host().project, the one
    // project there is.
    if (!host().cell(project, HandleKind::Project) || !item) return kErrParameter;
    auto& items = host().project.items;
    *item = items.empty() ? nullptr : itemHandle(*items.front());
    return 0;
}

// Steps through the list by finding the current item again each time. The last item gives a null
// next with a success code, so a caller's loop ends on the null handle and not on an error.
AegpErr GetNextProjItem(AegpProjectH project, AegpItemH current, AegpItemH* next) {
    HOSTSIM_FAULT("AEGP_GetNextProjItem");
    Item* at = host().item(current);
    if (!host().cell(project, HandleKind::Project) || !at || !next) return kErrParameter;
    auto& items = host().project.items;
    *next = nullptr;
    // Stops one short of the end so that items[i + 1] stays in range: with three items, i is 0 and
    // then 1. Writing the bound as size() - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i].get() == at) *next = itemHandle(*items[i + 1]);
    return 0;
}

AegpErr GetActiveItem(AegpItemH* item) {
    HOSTSIM_FAULT("AEGP_GetActiveItem");
    if (!item) return kErrParameter;
    // Having no active item is a normal state: the caller gets a null handle and success.
    Item* active = host().project.active;
    *item = active ? itemHandle(*active) : nullptr;
    return 0;
}

// Whatever is neither a comp nor footage is reported as a folder, so a further ItemType would come
// out as kItemFolder until the chain below names it.
AegpErr GetItemType(AegpItemH handle, AegpItemType* type) {
    HOSTSIM_FAULT("AEGP_GetItemType");
    Item* item = host().item(handle);
    if (!item || !type) return kErrParameter;
    *type = item->type == ItemType::Comp      ? kItemComp
            : item->type == ItemType::Footage ? kItemFootage
                                              : kItemFolder;
    return 0;
}

AegpErr GetItemDuration(AegpItemH handle, AegpTime* duration) {
    HOSTSIM_FAULT("AEGP_GetItemDuration");
    Item* item = host().item(handle);
    if (!item || !duration) return kErrParameter;
    // Items without a composition have no frame rate, so 30 is used to pick a time scale. That
    // scale is 3000 units per second, which makes a 5 second clip 15000/3000.
    double fps = item->comp ? item->comp->fps : 30;
    *duration = toHostTime(item->comp ? item->comp->duration : item->duration, fps);
    return 0;
}

// Only compositions have a current time. Other items report zero, with a nonzero scale so that
// value / scale can still be computed.
AegpErr GetItemCurrentTime(AegpItemH handle, AegpTime* time) {
    HOSTSIM_FAULT("AEGP_GetItemCurrentTime");
    Item* item = host().item(handle);
    if (!item || !time) return kErrParameter;
    *time = item->comp ? toHostTime(item->comp->time, item->comp->fps) : AegpTime{0, 100};
    return 0;
}

AegpErr SetItemCurrentTime(AegpItemH handle, const AegpTime* time) {
    HOSTSIM_FAULT("AEGP_SetItemCurrentTime");
    Item* item = host().item(handle);
    if (!item || !item->comp || !time || time->scale == 0) return kErrParameter;
    // The time is rounded to the comp's own units, so reading it back can differ slightly from
    // what was set: 1/7 s at 30 fps is 428.57 units and is kept as 429/3000.
    item->comp->time = onTimeScale(fromHostTime(*time), item->comp->fps);
    return 0;
}

AegpErr GetItemDimensions(AegpItemH handle, int32_t* width, int32_t* height) {
    HOSTSIM_FAULT("AEGP_GetItemDimensions");
    Item* item = host().item(handle);
    // Folders have no dimensions, and asking for them is a parameter error rather than a size of
    // zero.
    if (!item || !width || !height || item->type == ItemType::Folder) return kErrParameter;
    *width = item->comp ? item->comp->width : item->width;
    *height = item->comp ? item->comp->height : item->height;
    return 0;
}

// The view handle carries the item's id, which GetItemViewPlaybackTime uses to find the item
// again. An item without a comp succeeds with a null view.
AegpErr GetItemMRUView(AegpItemH handle, AegpItemView* view) {
    HOSTSIM_FAULT("AEGP_GetItemMRUView");
    Item* item = host().item(handle);
    if (!item || !view) return kErrParameter;
    *view = item->comp ? static_cast<AegpItemView>(host().handleFor(HandleKind::View, item->id))
                       : nullptr;
    return 0;
}

AegpErr GetItemViewPlaybackTime(AegpItemView view, AegpBool* previewing, AegpTime* time) {
    HOSTSIM_FAULT("AEGP_GetItemViewPlaybackTime");
    HandleCell* cell = host().cell(view, HandleKind::View);
    // The cell holds just an id, so the item is looked up on each call and a view whose item is
    // not found gives kErrParameter.
    Item* item = cell ? host().project.itemById(cell->id) : nullptr;
    if (!item || !item->comp || !time) return kErrParameter;
    const Composition& comp = *item->comp;
    // The previewing output is optional, unlike time. While the viewer plays, the time reported
    // below is the viewer's own; otherwise it is the comp's current time.
    if (previewing) *previewing = comp.viewer.playing;
    *time = toHostTime(comp.viewer.playing ? comp.viewer.time : comp.time, comp.fps);
    return 0;
}

AegpErr GetNumProjects(int32_t* count) {
    HOSTSIM_FAULT("AEGP_GetNumProjects");
    if (!count) return kErrParameter;
    *count = 1;
    return 0;
}

AegpErr GetProjectByIndex(int32_t index, AegpProjectH* project) {
    HOSTSIM_FAULT("AEGP_GetProjectByIndex");
    // Must agree with GetNumProjects: with a count of 1, index 0 is the only one accepted.
    if (index != 0 || !project) return kErrParameter;
    *project = static_cast<AegpProjectH>(host().handleFor(HandleKind::Project, 0));
    return 0;
}

AegpErr GetCompFromItem(AegpItemH handle, AegpCompH* comp) {
    HOSTSIM_FAULT("AEGP_GetCompFromItem");
    Item* item = host().item(handle);
    if (!item || !item->comp || !comp) return kErrParameter;
    *comp = static_cast<AegpCompH>(host().handleFor(HandleKind::Comp, item->id));
    return 0;
}

// Returns the rate as stored, for example 29.97. GetCompFrameDuration gives the exact form
// instead, 1001/30000 for that rate, and is the one to use for stepping by frames.
AegpErr GetCompFramerate(AegpCompH handle, double* fps) {
    HOSTSIM_FAULT("AEGP_GetCompFramerate");
    Composition* comp = host().comp(handle);
    if (!comp || !fps) return kErrParameter;
    *fps = comp->fps;
    return 0;
}

AegpErr GetCompFrameDuration(AegpCompH handle, AegpTime* duration) {
    HOSTSIM_FAULT("AEGP_GetCompFrameDuration");
    Composition* comp = host().comp(handle);
    if (!comp || !duration) return kErrParameter;
    *duration = frameDurationOf(comp->fps);
    return 0;
}

AegpErr CreateCameraInComp(const AegpUtf16* name, AegpFloatPoint center, AegpCompH handle,
                           AegpLayerH* layer) {
    HOSTSIM_FAULT("AEGP_CreateCameraInComp");
    Composition* comp = host().comp(handle);
    if (!comp || !name || !layer) return kErrParameter;
    // Copies up to the first zero unit, so the name must be zero-terminated.
    std::u16string text(reinterpret_cast<const char16_t*>(name));
    Layer& camera =
        host().project.addLayer(*comp, LayerType::Camera, lmv_platform::utf16ToUtf8(text));
    // The reference writes straight into the new layer's stream. Only x and y come from the
    // caller; z keeps the value addLayer gave it.
    Vec3& position = camera.streams[StreamId::Position].value;
    position[0] = center.x;
    position[1] = center.y;
    *layer = static_cast<AegpLayerH>(host().handleFor(HandleKind::Layer, camera.id));
    return 0;
}

AegpErr GetCompNumLayers(AegpCompH handle, int32_t* count) {
    HOSTSIM_FAULT("AEGP_GetCompNumLayers");
    Composition* comp = host().comp(handle);
    if (!comp || !count) return kErrParameter;
    *count = static_cast<int32_t>(comp->layers.size());
    return 0;
}

AegpErr GetCompLayerByIndex(AegpCompH handle, int32_t index, AegpLayerH* layer) {
    HOSTSIM_FAULT("AEGP_GetCompLayerByIndex");
    Composition* comp = host().comp(handle);
    // The range test is done on signed values before the cast to size_t, since a negative index
    // would turn into a huge one. With three layers, 0 to 2 are valid.
    if (!comp || !layer || index < 0 || index >= static_cast<int32_t>(comp->layers.size()))
        return kErrParameter;
    *layer = static_cast<AegpLayerH>(
        host().handleFor(HandleKind::Layer, comp->layers[static_cast<size_t>(index)]->id));
    return 0;
}

AegpErr GetLayerName(AegpPluginId, AegpLayerH handle, AegpMemHandle* name, AegpMemHandle* source) {
    HOSTSIM_FAULT("AEGP_GetLayerName");
    Layer* layer = host().layer(handle);
    if (!layer) return kErrParameter;
    std::u16string text = lmv_platform::utf8ToUtf16(layer->name);
    // Both outputs are optional, and each one requested gets a text handle of its own. A layer
    // without a source yields empty text, not a null handle.
    if (name) *name = newTextHandle(text);
    // Cameras and nulls have no source; solids are named after theirs.
    if (source) *source = newTextHandle(layer->type == LayerType::Solid ? text : u"");
    return 0;
}

AegpErr GetLayerFlags(AegpLayerH handle, AegpLayerFlags* flags) {
    HOSTSIM_FAULT("AEGP_GetLayerFlags");
    Layer* layer = host().layer(handle);
    if (!layer || !flags) return kErrParameter;
    *flags = (layer->video ? kLayerVideoActive : 0) | (layer->autoOrient ? kLayerLookAtPoi : 0) |
             (layer->threeD ? kLayerIs3d : 0) | (layer->type == LayerType::Null ? kLayerNull : 0);
    return 0;
}

AegpErr SetLayerFlag(AegpLayerH handle, AegpLayerFlags flag, AegpBool value) {
    HOSTSIM_FAULT("AEGP_SetLayerFlag");
    Layer* layer = host().layer(handle);
    if (!layer) return kErrParameter;
    // Exactly one flag is accepted per call, so a combination such as video and 3D together ends
    // in the default case. kLayerNull can be read through GetLayerFlags but not set, as it follows
    // from the layer's type.
    switch (flag) {
        case kLayerVideoActive:
            layer->video = value != 0;
            return 0;
        case kLayerLookAtPoi:
            // kErrRefused marks a valid request that this type of layer does not support, as
            // opposed to a bad argument. The refusal applies whether the flag is being turned on
            // or off.
            if (layer->type != LayerType::Camera) return kErrRefused;
            layer->autoOrient = value != 0;
            return 0;
        case kLayerIs3d:
            if (layer->type == LayerType::Camera) return kErrRefused;
            layer->threeD = value != 0;
            return 0;
        default:
            return kErrParameter;  // one known flag at a time
    }
}

// Everything except a camera counts as an AV layer, nulls and solids included.
AegpErr GetLayerObjectType(AegpLayerH handle, AegpObjectType* type) {
    HOSTSIM_FAULT("AEGP_GetLayerObjectType");
    Layer* layer = host().layer(handle);
    if (!layer || !type) return kErrParameter;
    *type = layer->type == LayerType::Camera ? kObjectCamera : kObjectAv;
    return 0;
}

}  // namespace

const AegpItemSuite* itemSuite() {
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid. Starting from s{} leaves no entry indeterminate if one is not assigned here.
    static const AegpItemSuite suite = [] {
        AegpItemSuite s{};
        s.AEGP_GetFirstProjItem = GetFirstProjItem;
        s.AEGP_GetNextProjItem = GetNextProjItem;
        s.AEGP_GetActiveItem = GetActiveItem;
        s.AEGP_GetItemType = GetItemType;
        s.AEGP_GetItemDuration = GetItemDuration;
        s.AEGP_GetItemCurrentTime = GetItemCurrentTime;
        s.AEGP_GetItemDimensions = GetItemDimensions;
        s.AEGP_SetItemCurrentTime = SetItemCurrentTime;
        s.AEGP_GetItemMRUView = GetItemMRUView;
        return s;
    }();
    return &suite;
}

const AegpItemViewSuite* itemViewSuite() {
    static const AegpItemViewSuite suite{GetItemViewPlaybackTime};
    return &suite;
}

const AegpProjSuite* projSuite() {
    // Filled by position, so the functions must stand in the order in which the suite declares its
    // members.
    static const AegpProjSuite suite{GetNumProjects, GetProjectByIndex};
    return &suite;
}

const AegpCompSuite* compSuite() {
    static const AegpCompSuite suite = [] {
        AegpCompSuite s{};
        s.AEGP_GetCompFromItem = GetCompFromItem;
        s.AEGP_GetCompFramerate = GetCompFramerate;
        s.AEGP_CreateCameraInComp = CreateCameraInComp;
        s.AEGP_GetCompFrameDuration = GetCompFrameDuration;
        return s;
    }();
    return &suite;
}

const AegpLayerSuite* layerSuite() {
    // Counting and indexing a comp's layers belong to this table, although both take a comp
    // handle.
    static const AegpLayerSuite suite = [] {
        AegpLayerSuite s{};
        s.AEGP_GetCompNumLayers = GetCompNumLayers;
        s.AEGP_GetCompLayerByIndex = GetCompLayerByIndex;
        s.AEGP_GetLayerName = GetLayerName;
        s.AEGP_GetLayerFlags = GetLayerFlags;
        s.AEGP_SetLayerFlag = SetLayerFlag;
        s.AEGP_GetLayerObjectType = GetLayerObjectType;
        return s;
    }();
    return &suite;
}

}  // namespace hostsim
