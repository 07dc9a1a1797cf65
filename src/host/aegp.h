// The host application's plug-in interface, as far as this plug-in uses it.
//
// The host hands every service out as a "suite": a record of C function pointers that the
// plug-in acquires by name and version from the basic suite and releases after use. The
// records below must match the host's byte for byte: each suite lists its entries in the
// host's order, and entries we never call stay in place as `Unused` slots so that every
// entry we do call sits at the host's offset (checked by the static_asserts at the end).
// The layout follows the host vendor's public SDK of 2023 (Layer Suite version 15, Stream
// Suite version 11), for 64-bit Windows; hostsim implements the same records on Linux.
//
// Calling convention: the platform's C convention (x64 has one). Every host operation
// returns a 32-bit error code, 0 for success; outputs come back through pointers.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using AegpErr = int32_t;
inline constexpr AegpErr kAegpNoError = 0;
using AegpBool = uint8_t;  // one byte: 0 or 1
using AegpPluginId = int32_t;
using AegpCommand = int32_t;
using AegpMenuId = int32_t;
using AegpHookPriority = uint32_t;
using AegpWindowType = int32_t;
using AegpItemType = int16_t;
using AegpObjectType = int32_t;
using AegpLayerFlags = int32_t;
using AegpLayerStream = int32_t;
using AegpTimeMode = int16_t;
using AegpKeyIndex = int32_t;
using AegpInterpolation = int32_t;
using AegpStreamType = int32_t;
using AegpUtf16 = uint16_t;

// A point in time: value / scale seconds.
struct AegpTime {
    int32_t value;
    uint32_t scale;
};
struct AegpFloatPoint {
    double x, y;
};
struct AegpIntPoint {
    int32_t x, y;
};
struct AegpRgba {
    double alpha, red, green, blue;  // 0 to 1
};
struct AegpThreeD {
    double x, y, z;
};
// Downsample factor of a render: 1 = full size, 4 = a quarter in that direction.
struct AegpDownsample {
    int16_t x, y;
};

// Opaque handles: the host allocates them; the plug-in only passes them back.
using AegpProjectH = struct AegpProjectOpaque**;
using AegpItemH = struct AegpItemOpaque**;
using AegpCompH = struct AegpCompOpaque**;
using AegpLayerH = struct AegpLayerOpaque**;
using AegpStreamH = struct AegpStreamOpaque**;
using AegpMemHandle = struct AegpMemOpaque**;
using AegpItemView = struct AegpItemViewOpaque*;
using AegpRenderOptionsH = struct AegpRenderOptionsOpaque**;
using AegpFrameReceiptH = struct AegpFrameReceiptOpaque**;
using AegpWorldH = struct AegpWorldOpaque**;
using AegpGlobalRefcon = struct AegpGlobalRefconOpaque*;
using AegpHookRefcon = void*;
using AegpPanelH = struct AegpPanelOpaque*;
using AegpPanelRefcon = struct AegpPanelRefconOpaque*;
using AegpWindow = void*;  // the platform's window handle (HWND on Windows)

// A stream's value. The union is as large as the host's largest member (four doubles).
union AegpStreamVal {
    double fourD[4];
    AegpThreeD threeD;
    AegpFloatPoint twoD;
    double oneD;
    AegpRgba color;
    void* handle;
};
struct AegpStreamValue {
    AegpStreamH stream;
    AegpStreamVal val;
};

using Unused = void (*)();

// --- the basic suite: acquiring and releasing suites --------------------------------------
struct AegpBasicSuite {
    int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*ReleaseSuite)(const char* name, int32_t version);
    Unused isEqual, allocateBlock, freeBlock, reallocateBlock, undefined;
};

// --- hooks the plug-in registers ------------------------------------------------------------
using AegpCommandHook = AegpErr (*)(AegpGlobalRefcon, AegpHookRefcon, AegpCommand command,
                                    AegpHookPriority priority, AegpBool alreadyHandled,
                                    AegpBool* handled);
using AegpUpdateMenuHook = AegpErr (*)(AegpGlobalRefcon, AegpHookRefcon,
                                       AegpWindowType activeWindow);
using AegpDeathHook = AegpErr (*)(AegpGlobalRefcon, AegpHookRefcon);
// `maxSleep` is in 1/60 s; the plug-in may lower it (0: call again as soon as possible).
using AegpIdleHook = AegpErr (*)(AegpGlobalRefcon, AegpHookRefcon, int32_t* maxSleep);

// The panel's callbacks, filled in by the create-panel hook.
struct AegpPanelFunctions {
    AegpErr (*GetSnapSizes)(AegpPanelRefcon, AegpIntPoint* sizes, int32_t* count);
    AegpErr (*PopulateFlyout)(AegpPanelRefcon, void* items, int32_t* count);
    AegpErr (*DoFlyoutCommand)(AegpPanelRefcon, int32_t command);
};
using AegpCreatePanelHook = AegpErr (*)(AegpGlobalRefcon, AegpHookRefcon, AegpWindow container,
                                        AegpPanelH panel, AegpPanelFunctions* functions,
                                        AegpPanelRefcon* panelRefcon);

// The entry point's shape; the property resource names it.
using AegpEntryPoint = AegpErr (*)(AegpBasicSuite* basic, int32_t hostMajor, int32_t hostMinor,
                                   AegpPluginId pluginId, AegpGlobalRefcon* globalRefcon);

// --- suites ---------------------------------------------------------------------------------
inline constexpr char kCommandSuite[] = "AEGP Command Suite";
inline constexpr int32_t kCommandSuiteVersion = 1;
inline constexpr AegpMenuId kWindowMenu = 7;
inline constexpr int32_t kMenuInsertSorted = -2;
struct AegpCommandSuite {
    AegpErr (*AEGP_GetUniqueCommand)(AegpCommand* command);
    AegpErr (*AEGP_InsertMenuCommand)(AegpCommand command, const char* name, AegpMenuId menu,
                                      int32_t afterItem);
    Unused removeMenuCommand, setMenuCommandName;
    AegpErr (*AEGP_EnableCommand)(AegpCommand command);
    Unused disableCommand;
    AegpErr (*AEGP_CheckMarkMenuCommand)(AegpCommand command, AegpBool checked);
    AegpErr (*AEGP_DoCommand)(AegpCommand command);
};

inline constexpr char kRegisterSuite[] = "AEGP Register Suite";
inline constexpr int32_t kRegisterSuiteVersion = 6;
inline constexpr AegpHookPriority kBeforeHost = 1;
inline constexpr AegpCommand kAllCommands = 0;
struct AegpRegisterSuite {
    AegpErr (*AEGP_RegisterCommandHook)(AegpPluginId, AegpHookPriority, AegpCommand,
                                        AegpCommandHook, AegpHookRefcon);
    AegpErr (*AEGP_RegisterUpdateMenuHook)(AegpPluginId, AegpUpdateMenuHook, AegpHookRefcon);
    AegpErr (*AEGP_RegisterDeathHook)(AegpPluginId, AegpDeathHook, AegpHookRefcon);
    Unused registerVersionHook, registerAboutStringHook, registerAboutHook, registerArtisan,
        registerIo;
    AegpErr (*AEGP_RegisterIdleHook)(AegpPluginId, AegpIdleHook, AegpHookRefcon);
};

inline constexpr char kPanelSuite[] = "AEGP Workspace Panel Suite";
inline constexpr int32_t kPanelSuiteVersion = 1;
struct AegpPanelSuite {
    AegpErr (*AEGP_RegisterCreatePanelHook)(AegpPluginId, const char* matchName,
                                            AegpCreatePanelHook, AegpHookRefcon,
                                            AegpBool paintBackground);
    Unused unregisterCreatePanelHook;
    AegpErr (*AEGP_SetTitle)(AegpPanelH panel, const char* title);
    AegpErr (*AEGP_ToggleVisibility)(const char* matchName);
    AegpErr (*AEGP_IsShown)(const char* matchName, AegpBool* shown, AegpBool* frontmost);
};

inline constexpr char kItemSuite[] = "AEGP Item Suite";
inline constexpr int32_t kItemSuiteVersion = 14;
inline constexpr AegpItemType kItemFolder = 1;
inline constexpr AegpItemType kItemComp = 2;
inline constexpr AegpItemType kItemFootage = 4;
struct AegpItemSuite {
    AegpErr (*AEGP_GetFirstProjItem)(AegpProjectH, AegpItemH* item);
    AegpErr (*AEGP_GetNextProjItem)(AegpProjectH, AegpItemH item, AegpItemH* next);
    AegpErr (*AEGP_GetActiveItem)(AegpItemH* item);
    Unused isItemSelected, selectItem;
    AegpErr (*AEGP_GetItemType)(AegpItemH, AegpItemType* type);
    Unused getTypeName, getItemName, setItemName, getItemId, getItemFlags, setItemUseProxy,
        getItemParentFolder, setItemParentFolder;
    AegpErr (*AEGP_GetItemDuration)(AegpItemH, AegpTime* duration);
    AegpErr (*AEGP_GetItemCurrentTime)(AegpItemH, AegpTime* time);
    AegpErr (*AEGP_GetItemDimensions)(AegpItemH, int32_t* width, int32_t* height);
    Unused getItemPixelAspectRatio, deleteItem, createNewFolder;
    AegpErr (*AEGP_SetItemCurrentTime)(AegpItemH, const AegpTime* time);
    Unused getItemComment, setItemComment, getItemLabel, setItemLabel;
    AegpErr (*AEGP_GetItemMRUView)(AegpItemH, AegpItemView* view);
};

inline constexpr char kItemViewSuite[] = "AEGP Item View Suite";
inline constexpr int32_t kItemViewSuiteVersion = 1;
struct AegpItemViewSuite {
    AegpErr (*AEGP_GetItemViewPlaybackTime)(AegpItemView, AegpBool* previewing, AegpTime* time);
};

inline constexpr char kProjSuite[] = "AEGP Proj Suite";
inline constexpr int32_t kProjSuiteVersion = 9;
struct AegpProjSuite {
    AegpErr (*AEGP_GetNumProjects)(int32_t* count);
    AegpErr (*AEGP_GetProjectByIndex)(int32_t index, AegpProjectH* project);
};

inline constexpr char kCompSuite[] = "AEGP Comp Suite";
inline constexpr int32_t kCompSuiteVersion = 25;
struct AegpCompSuite {
    AegpErr (*AEGP_GetCompFromItem)(AegpItemH, AegpCompH* comp);
    Unused getItemFromComp, getCompDownsampleFactor, setCompDownsampleFactor, getCompBgColor,
        setCompBgColor, getCompFlags, getShowLayerNameOrSourceName, setShowLayerNameOrSourceName,
        getShowBlendModes, setShowBlendModes;
    AegpErr (*AEGP_GetCompFramerate)(AegpCompH, double* fps);
    Unused setCompFrameRate, getCompShutterAnglePhase, getCompShutterFrameRange,
        getCompSuggestedMotionBlurSamples, setCompSuggestedMotionBlurSamples,
        getCompMotionBlurAdaptiveSampleLimit, setCompMotionBlurAdaptiveSampleLimit,
        getCompWorkAreaStart, getCompWorkAreaDuration, setCompWorkAreaStartAndDuration,
        createSolidInComp;
    // The centre is passed by value.
    AegpErr (*AEGP_CreateCameraInComp)(const AegpUtf16* name, AegpFloatPoint center, AegpCompH,
                                       AegpLayerH* layer);
    Unused createLightInComp, createComp, getNewCollectionFromCompSelection, setSelection,
        getCompDisplayStartTime, setCompDisplayStartTime, setCompDuration, createNullInComp,
        setCompPixelAspectRatio, createTextLayerInComp, createBoxTextLayerInComp, setCompDimensions,
        duplicateComp;
    // One frame exactly (for 29.97 fps, 1001/30000 s), where the frame rate is rounded.
    AegpErr (*AEGP_GetCompFrameDuration)(AegpCompH, AegpTime* duration);
};

inline constexpr char kLayerSuite[] = "AEGP Layer Suite";
inline constexpr int32_t kLayerSuiteVersion = 15;
inline constexpr AegpObjectType kObjectAv = 0;
inline constexpr AegpObjectType kObjectCamera = 2;
inline constexpr AegpLayerFlags kLayerVideoActive = 0x1;
inline constexpr AegpLayerFlags kLayerLookAtPoi = 0x2000;  // orient toward point of interest
inline constexpr AegpLayerFlags kLayerIs3d = 0x800;
inline constexpr AegpLayerFlags kLayerNull = 0x10000;
struct AegpLayerSuite {
    AegpErr (*AEGP_GetCompNumLayers)(AegpCompH, int32_t* count);
    AegpErr (*AEGP_GetCompLayerByIndex)(AegpCompH, int32_t index, AegpLayerH* layer);
    Unused getActiveLayer, getLayerIndex, getLayerSourceItem, getLayerSourceItemId,
        getLayerParentComp;
    // UTF-16 names in memory handles the caller frees; either pointer may be null.
    AegpErr (*AEGP_GetLayerName)(AegpPluginId, AegpLayerH, AegpMemHandle* layerName,
                                 AegpMemHandle* sourceName);
    Unused getLayerQuality, setLayerQuality;
    AegpErr (*AEGP_GetLayerFlags)(AegpLayerH, AegpLayerFlags* flags);
    AegpErr (*AEGP_SetLayerFlag)(AegpLayerH, AegpLayerFlags oneFlag, AegpBool value);
    Unused isLayerVideoReallyOn, isLayerAudioReallyOn, getLayerCurrentTime, getLayerInPoint,
        getLayerDuration, setLayerInPointAndDuration, getLayerOffset, setLayerOffset,
        getLayerStretch, setLayerStretch, getLayerTransferMode, setLayerTransferMode,
        isAddLayerValid, addLayer, reorderLayer, getLayerMaskedBounds;
    AegpErr (*AEGP_GetLayerObjectType)(AegpLayerH, AegpObjectType* type);
};

inline constexpr char kStreamSuite[] = "AEGP Stream Suite";
inline constexpr int32_t kStreamSuiteVersion = 11;
inline constexpr AegpLayerStream kStreamPosition = 1;
inline constexpr AegpLayerStream kStreamRotation = 3;
inline constexpr AegpLayerStream kStreamOrientation = 10;
inline constexpr AegpLayerStream kStreamZoom = 11;
inline constexpr AegpLayerStream kStreamDepthOfField = 12;
inline constexpr AegpLayerStream kStreamFocusDistance = 13;
inline constexpr AegpLayerStream kStreamAperture = 14;
inline constexpr AegpLayerStream kStreamBlurLevel = 15;
inline constexpr AegpTimeMode kCompTime = 1;
struct AegpStreamSuite {
    Unused isStreamLegal, canVaryOverTime, getValidInterpolations;
    AegpErr (*AEGP_GetNewLayerStream)(AegpPluginId, AegpLayerH, AegpLayerStream which,
                                      AegpStreamH* stream);
    Unused getEffectNumParamStreams, getNewEffectStreamByIndex, getNewMaskStream;
    AegpErr (*AEGP_DisposeStream)(AegpStreamH);
    Unused getStreamName, getStreamUnitsText, getStreamProperties, isStreamTimevarying,
        getStreamType;
    AegpErr (*AEGP_GetNewStreamValue)(AegpPluginId, AegpStreamH, AegpTimeMode, const AegpTime*,
                                      AegpBool preExpression, AegpStreamValue* value);
    AegpErr (*AEGP_DisposeStreamValue)(AegpStreamValue* value);
    // Only for streams without keyframes.
    AegpErr (*AEGP_SetStreamValue)(AegpPluginId, AegpStreamH, AegpStreamValue* value);
};

inline constexpr char kKeyframeSuite[] = "AEGP Keyframe Suite";
inline constexpr int32_t kKeyframeSuiteVersion = 5;
inline constexpr AegpInterpolation kInterpolationLinear = 1;
struct AegpKeyframeSuite {
    AegpErr (*AEGP_GetStreamNumKFs)(AegpStreamH, int32_t* count);
    AegpErr (*AEGP_GetKeyframeTime)(AegpStreamH, AegpKeyIndex, AegpTimeMode, AegpTime* time);
    AegpErr (*AEGP_InsertKeyframe)(AegpStreamH, AegpTimeMode, const AegpTime*, AegpKeyIndex* index);
    AegpErr (*AEGP_DeleteKeyframe)(AegpStreamH, AegpKeyIndex);
    // The value comes back as a stream value, given back with AEGP_DisposeStreamValue.
    AegpErr (*AEGP_GetNewKeyframeValue)(AegpPluginId, AegpStreamH, AegpKeyIndex,
                                        AegpStreamValue* value);
    AegpErr (*AEGP_SetKeyframeValue)(AegpStreamH, AegpKeyIndex, const AegpStreamValue* value);
    Unused getStreamValueDimensionality, getStreamTemporalDimensionality,
        getNewKeyframeSpatialTangents, setKeyframeSpatialTangents, getKeyframeTemporalEase,
        setKeyframeTemporalEase, getKeyframeFlags, setKeyframeFlag, getKeyframeInterpolation;
    AegpErr (*AEGP_SetKeyframeInterpolation)(AegpStreamH, AegpKeyIndex, AegpInterpolation in,
                                             AegpInterpolation out);
};

inline constexpr char kMemorySuite[] = "AEGP Memory Suite";
inline constexpr int32_t kMemorySuiteVersion = 1;
struct AegpMemorySuite {
    Unused newMemHandle;
    AegpErr (*AEGP_FreeMemHandle)(AegpMemHandle);
    AegpErr (*AEGP_LockMemHandle)(AegpMemHandle, void** pointer);
    AegpErr (*AEGP_UnlockMemHandle)(AegpMemHandle);
};

inline constexpr char kUtilitySuite[] = "AEGP Utility Suite";
inline constexpr int32_t kUtilitySuiteVersion = 13;
struct AegpUtilitySuite {
    Unused reportInfo, reportInfoUnicode, getDriverPluginInitFuncVersion,
        getDriverImplementationVersion, startQuietErrors, endQuietErrors, getLastErrorMessage,
        startUndoGroup, endUndoGroup, registerWithAegp, getMainHwnd, showHideAllFloaters,
        paintPalGetForeColor, paintPalGetBackColor, paintPalSetForeColor, paintPalSetBackColor,
        charPalGetFillColor, charPalGetStrokeColor, charPalSetFillColor, charPalSetStrokeColor,
        charPalIsFillColorUiFrontmost, convertFpLongToHsfRatio, convertHsfRatioToFpLong,
        causeIdleRoutinesToBeCalled, getSuppressInteractiveUi, writeToOsConsole, writeToDebugLog,
        isScriptingAvailable;
    // Result and error text come back in memory handles the caller frees (either may be
    // null). `systemCodePage` true: the script and the texts are in the system's code page,
    // otherwise UTF-8.
    AegpErr (*AEGP_ExecuteScript)(AegpPluginId, const char* script, const AegpBool systemCodePage,
                                  AegpMemHandle* result, AegpMemHandle* error);
};

inline constexpr char kRenderOptionsSuite[] = "AEGP Render Options Suite";
inline constexpr int32_t kRenderOptionsSuiteVersion = 3;
using AegpWorldType = int32_t;
inline constexpr AegpWorldType kWorld8 = 1;  // 8 bits a channel
inline constexpr AegpWorldType kWorld16 = 2;
inline constexpr AegpWorldType kWorld32 = 3;
struct AegpRenderOptionsSuite {
    // Starts at time 0, the item's own frame duration and its best depth.
    AegpErr (*AEGP_NewFromItem)(AegpPluginId, AegpItemH, AegpRenderOptionsH* options);
    Unused duplicate;
    AegpErr (*AEGP_Dispose)(AegpRenderOptionsH);
    AegpErr (*AEGP_SetTime)(AegpRenderOptionsH, AegpTime time);  // by value
    Unused getTime, setTimeStep, getTimeStep, setFieldRender, getFieldRender;
    AegpErr (*AEGP_SetWorldType)(AegpRenderOptionsH, AegpWorldType type);
    Unused getWorldType;
    AegpErr (*AEGP_SetDownsampleFactor)(AegpRenderOptionsH, int16_t x, int16_t y);
};

inline constexpr char kRenderSuite[] = "AEGP Render Suite";
inline constexpr int32_t kRenderSuiteVersion = 8;
using AegpCancelCheck = AegpErr (*)(void* refcon, AegpBool* cancel);
struct AegpRenderSuite {
    // The receipt holds the rendered world until it is checked in.
    AegpErr (*AEGP_RenderAndCheckoutFrame)(AegpRenderOptionsH, AegpCancelCheck cancel,
                                           void* cancelRefcon, AegpFrameReceiptH* receipt);
    Unused renderAndCheckoutLayerFrame, renderAndCheckoutLayerFrameAsync, cancelAsyncRequest;
    AegpErr (*AEGP_CheckinFrame)(AegpFrameReceiptH);
    // Read only, owned by the receipt.
    AegpErr (*AEGP_GetReceiptWorld)(AegpFrameReceiptH, AegpWorldH* world);
};

// An 8-bit pixel as the host lays it out in memory.
struct AegpPixel8 {
    uint8_t alpha, red, green, blue;
};

inline constexpr char kWorldSuite[] = "AEGP World Suite";
inline constexpr int32_t kWorldSuiteVersion = 3;
struct AegpWorldSuite {
    Unused newWorld, dispose;
    AegpErr (*AEGP_GetType)(AegpWorldH, AegpWorldType* type);
    AegpErr (*AEGP_GetSize)(AegpWorldH, int32_t* width, int32_t* height);
    AegpErr (*AEGP_GetRowBytes)(AegpWorldH, uint32_t* rowBytes);
    // Fails for a world that is not 8-bit.
    AegpErr (*AEGP_GetBaseAddr8)(AegpWorldH, AegpPixel8** base);
};

}  // extern "C"

// Every called entry sits at the host's index (in pointer-sized slots).
#define LMV_AEGP_SLOT(Suite, field, index) \
    static_assert(offsetof(Suite, field) == (index) * sizeof(void*), #Suite "::" #field)
LMV_AEGP_SLOT(AegpBasicSuite, ReleaseSuite, 1);
LMV_AEGP_SLOT(AegpCommandSuite, AEGP_EnableCommand, 4);
LMV_AEGP_SLOT(AegpCommandSuite, AEGP_DoCommand, 7);
LMV_AEGP_SLOT(AegpRegisterSuite, AEGP_RegisterIdleHook, 8);
LMV_AEGP_SLOT(AegpPanelSuite, AEGP_IsShown, 4);
LMV_AEGP_SLOT(AegpItemSuite, AEGP_GetItemType, 5);
LMV_AEGP_SLOT(AegpItemSuite, AEGP_GetItemDuration, 14);
LMV_AEGP_SLOT(AegpItemSuite, AEGP_GetItemDimensions, 16);
LMV_AEGP_SLOT(AegpItemSuite, AEGP_SetItemCurrentTime, 20);
LMV_AEGP_SLOT(AegpItemSuite, AEGP_GetItemMRUView, 25);
LMV_AEGP_SLOT(AegpCompSuite, AEGP_GetCompFramerate, 11);
LMV_AEGP_SLOT(AegpCompSuite, AEGP_CreateCameraInComp, 23);
LMV_AEGP_SLOT(AegpCompSuite, AEGP_GetCompFrameDuration, 37);
LMV_AEGP_SLOT(AegpLayerSuite, AEGP_GetLayerName, 7);
LMV_AEGP_SLOT(AegpLayerSuite, AEGP_GetLayerFlags, 10);
LMV_AEGP_SLOT(AegpLayerSuite, AEGP_GetLayerObjectType, 28);
LMV_AEGP_SLOT(AegpStreamSuite, AEGP_GetNewLayerStream, 3);
LMV_AEGP_SLOT(AegpStreamSuite, AEGP_DisposeStream, 7);
LMV_AEGP_SLOT(AegpStreamSuite, AEGP_GetNewStreamValue, 13);
LMV_AEGP_SLOT(AegpStreamSuite, AEGP_SetStreamValue, 15);
LMV_AEGP_SLOT(AegpKeyframeSuite, AEGP_GetNewKeyframeValue, 4);
LMV_AEGP_SLOT(AegpKeyframeSuite, AEGP_SetKeyframeValue, 5);
LMV_AEGP_SLOT(AegpKeyframeSuite, AEGP_SetKeyframeInterpolation, 15);
LMV_AEGP_SLOT(AegpMemorySuite, AEGP_UnlockMemHandle, 3);
LMV_AEGP_SLOT(AegpUtilitySuite, AEGP_ExecuteScript, 28);
LMV_AEGP_SLOT(AegpRenderOptionsSuite, AEGP_SetTime, 3);
LMV_AEGP_SLOT(AegpRenderOptionsSuite, AEGP_SetWorldType, 9);
LMV_AEGP_SLOT(AegpRenderOptionsSuite, AEGP_SetDownsampleFactor, 11);
LMV_AEGP_SLOT(AegpRenderSuite, AEGP_CheckinFrame, 4);
LMV_AEGP_SLOT(AegpRenderSuite, AEGP_GetReceiptWorld, 5);
LMV_AEGP_SLOT(AegpWorldSuite, AEGP_GetBaseAddr8, 5);
#undef LMV_AEGP_SLOT
static_assert(sizeof(AegpTime) == 8 && sizeof(AegpStreamValue) == 40);
static_assert(sizeof(AegpFloatPoint) == 16 && sizeof(AegpDownsample) == 4);
static_assert(sizeof(AegpPixel8) == 4);
