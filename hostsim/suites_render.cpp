// Render Options, Render and World suites: rendering a composition item into a world the
// plug-in checks out, reads and checks back in.
#include "hostsim/host.h"
#include "hostsim/render/renderer.h"
#include "hostsim/suites.h"

namespace hostsim {

namespace {

// Renders a composition into a world and lends it to the plug-in. Settings and results hang on
// handle cells as RenderState: an options cell gathers time, depth and downsampling, and a render
// copies them to a receipt cell and adds a world cell for the pixels. The order of calls is
// NewFromItem, the setters, RenderAndCheckoutFrame, GetReceiptWorld, the world queries, then
// CheckinFrame. Options outlive a render and can be used for further ones until DisposeOptions.
// This helper turns a handle of the expected kind into its state, or null, and can also hand back
// the cell for callers that need to free it.
RenderState* renderState(const void* handle, HandleKind kind, HandleCell** cellOut = nullptr) {
    HandleCell* cell = host().cell(handle, kind);
    if (cellOut) *cellOut = cell;
    return cell ? cell->render.get() : nullptr;
}

AegpErr NewFromItem(AegpPluginId, AegpItemH itemHandle, AegpRenderOptionsH* options) {
    HOSTSIM_FAULT("AEGP_NewFromItem");
    Item* item = host().item(itemHandle);
    if (!item || !options) return kErrParameter;
    if (!item->comp) return kErrRefused;  // hostsim renders compositions only
    // The options cell belongs to the caller until DisposeOptions frees it. It stores the item's
    // id, not a pointer, so the item is looked up again at render time.
    HandleCell* cell = host().newCell(HandleKind::RenderOptions, item->id);
    cell->render = std::make_shared<RenderState>();
    *options = reinterpret_cast<AegpRenderOptionsH>(cell);
    return 0;
}

AegpErr DisposeOptions(AegpRenderOptionsH options) {
    HOSTSIM_FAULT("AEGP_Dispose");
    HandleCell* cell = nullptr;
    if (!renderState(options, HandleKind::RenderOptions, &cell)) return kErrParameter;
    host().freeCell(cell);
    return 0;
}

AegpErr SetTime(AegpRenderOptionsH options, AegpTime time) {
    HOSTSIM_FAULT("AEGP_SetTime");
    RenderState* state = renderState(options, HandleKind::RenderOptions);
    // A zero scale has to be caught here because fromHostTime turns it into 0.0, and the start of
    // the comp would be rendered with no sign of an error.
    if (!state || time.scale == 0) return kErrParameter;
    state->time = fromHostTime(time);
    return 0;
}

AegpErr SetWorldType(AegpRenderOptionsH options, AegpWorldType type) {
    HOSTSIM_FAULT("AEGP_SetWorldType");
    RenderState* state = renderState(options, HandleKind::RenderOptions);
    // The range test relies on kWorld8 being the lowest and kWorld32 the highest of the world
    // types.
    if (!state || type < kWorld8 || type > kWorld32) return kErrParameter;
    state->worldType = type;
    return 0;
}

AegpErr SetDownsampleFactor(AegpRenderOptionsH options, int16_t x, int16_t y) {
    HOSTSIM_FAULT("AEGP_SetDownsampleFactor");
    RenderState* state = renderState(options, HandleKind::RenderOptions);
    // Both factors are checked before either is stored, so a rejected call leaves the earlier pair
    // intact.
    if (!state || x < 1 || y < 1) return kErrParameter;
    state->downsampleX = x;
    state->downsampleY = y;
    return 0;
}

// Renders synchronously and hands over a receipt; the cancel check and its argument are not
// consulted. A failed check returns before any cell is made, leaving nothing to check in.
AegpErr RenderAndCheckoutFrame(AegpRenderOptionsH options, AegpCancelCheck, void*,
                               AegpFrameReceiptH* receipt) {
    HOSTSIM_FAULT("AEGP_RenderAndCheckoutFrame");
    HandleCell* optionsCell = nullptr;
    RenderState* state = renderState(options, HandleKind::RenderOptions, &optionsCell);
    if (!state || !receipt) return kErrParameter;
    Item* item = host().project.itemById(optionsCell->id);
    if (!item || !item->comp) return kErrParameter;
    // A nonzero forced type overrides what the options asked for, so a plug-in must ask GetType
    // for the real depth: after requesting kWorld8 with kWorld32 forced, GetBaseAddr8 refuses.
    AegpWorldType type = host().forcedWorldType ? host().forcedWorldType : state->worldType;
    auto world = std::make_shared<World>(
        renderComposition(*item->comp, state->time, state->downsampleX, state->downsampleY, type));
    ++host().framesRendered;

    HandleCell* receiptCell = host().newCell(HandleKind::Receipt, item->id);
    // A copy, so changing the options afterwards does not touch a receipt already handed out.
    receiptCell->render = std::make_shared<RenderState>(*state);
    receiptCell->render->world = world;
    // The world lives as long as its receipt; it is not the plug-in's to dispose of.
    HandleCell* worldCell = host().newCell(HandleKind::World, item->id);
    // The world cell gets a state of its own holding just the world. The pixels are shared with
    // the receipt's state, not duplicated.
    worldCell->render = std::make_shared<RenderState>();
    worldCell->render->world = world;
    // This link is what GetReceiptWorld returns and what CheckinFrame follows to free the world
    // cell.
    receiptCell->render->worldCell = worldCell;
    *receipt = reinterpret_cast<AegpFrameReceiptH>(receiptCell);
    return 0;
}

AegpErr CheckinFrame(AegpFrameReceiptH receipt) {
    HOSTSIM_FAULT("AEGP_CheckinFrame");
    HandleCell* cell = nullptr;
    RenderState* state = renderState(receipt, HandleKind::Receipt, &cell);
    if (!state) return kErrParameter;
    // The world cell goes first because the pointer to it lives in the receipt's state. World
    // handles and pixel addresses obtained from this receipt must not be used after check-in.
    if (state->worldCell) host().freeCell(state->worldCell);
    host().freeCell(cell);
    return 0;
}

// Returns the same world handle on every call and creates nothing, so the caller has nothing extra
// to release.
AegpErr GetReceiptWorld(AegpFrameReceiptH receipt, AegpWorldH* world) {
    HOSTSIM_FAULT("AEGP_GetReceiptWorld");
    RenderState* state = renderState(receipt, HandleKind::Receipt);
    if (!state || !world) return kErrParameter;
    *world = reinterpret_cast<AegpWorldH>(state->worldCell);
    return 0;
}

World* worldOf(AegpWorldH handle) {
    RenderState* state = renderState(handle, HandleKind::World);
    return state ? state->world.get() : nullptr;
}

AegpErr GetType(AegpWorldH handle, AegpWorldType* type) {
    HOSTSIM_FAULT("AEGP_GetType");
    World* world = worldOf(handle);
    if (!world || !type) return kErrParameter;
    *type = world->type;
    return 0;
}

AegpErr GetSize(AegpWorldH handle, int32_t* width, int32_t* height) {
    HOSTSIM_FAULT("AEGP_GetSize");
    World* world = worldOf(handle);
    if (!world || !width || !height) return kErrParameter;
    *width = world->width;
    *height = world->height;
    return 0;
}

// Rows should be stepped by this value rather than by width times pixel size.
AegpErr GetRowBytes(AegpWorldH handle, uint32_t* rowBytes) {
    HOSTSIM_FAULT("AEGP_GetRowBytes");
    World* world = worldOf(handle);
    if (!world || !rowBytes) return kErrParameter;
    *rowBytes = static_cast<uint32_t>(world->rowBytes);
    return 0;
}

// The address points into the world's own pixel storage, so it is usable only while the frame is
// checked out.
AegpErr GetBaseAddr8(AegpWorldH handle, AegpPixel8** base) {
    HOSTSIM_FAULT("AEGP_GetBaseAddr8");
    World* world = worldOf(handle);
    if (!world || !base) return kErrParameter;
    // Deeper pixels read as 8-bit ones would be misinterpreted, so the call is refused and
    // counted, which lets the mistake be noticed from outside.
    if (world->type != kWorld8) {
        ++host().baseAddr8OfDeeperWorlds;  // a plug-in that did not check the world's type
        return kErrRefused;
    }
    *base = reinterpret_cast<AegpPixel8*>(world->pixels.data());
    return 0;
}

}  // namespace

const AegpRenderOptionsSuite* renderOptionsSuite() {
    // Assigned by member name, so the order of these lines is free. DisposeOptions is published as
    // AEGP_Dispose.
    static const AegpRenderOptionsSuite suite = [] {
        AegpRenderOptionsSuite s{};
        s.AEGP_NewFromItem = NewFromItem;
        s.AEGP_Dispose = DisposeOptions;
        s.AEGP_SetTime = SetTime;
        s.AEGP_SetWorldType = SetWorldType;
        s.AEGP_SetDownsampleFactor = SetDownsampleFactor;
        return s;
    }();
    return &suite;
}

const AegpRenderSuite* renderSuite() {
    static const AegpRenderSuite suite = [] {
        AegpRenderSuite s{};
        s.AEGP_RenderAndCheckoutFrame = RenderAndCheckoutFrame;
        s.AEGP_CheckinFrame = CheckinFrame;
        s.AEGP_GetReceiptWorld = GetReceiptWorld;
        return s;
    }();
    return &suite;
}

const AegpWorldSuite* worldSuite() {
    // These entries take the world handle from GetReceiptWorld, not the receipt itself.
    static const AegpWorldSuite suite = [] {
        AegpWorldSuite s{};
        s.AEGP_GetType = GetType;
        s.AEGP_GetSize = GetSize;
        s.AEGP_GetRowBytes = GetRowBytes;
        s.AEGP_GetBaseAddr8 = GetBaseAddr8;
        return s;
    }();
    return &suite;
}

}  // namespace hostsim
