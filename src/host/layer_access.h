// Small questions about a composition's layers, asked through the host's suites.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/aegp.h"

// The kinds of layer one idle call has read: a layer's kind cannot change within a call unless
// a script runs, and several steps of a pass ask about the same layers. Kept in the plug-in's
// state; a new call or a script starts it afresh.
struct LayerKindsSeen {
    int32_t tick = -1;
    std::vector<std::pair<AegpLayerH, bool>> cameras;  // the layer, whether it is a camera
};
// Forgets the kinds read so far (a script may have changed any layer).
void forgetLayerKinds();

// True when the layer can be had and is a camera.
bool isCameraLayer(AegpLayerH layer);
// Whether the layer is a camera, or that the host would not say (asked once per idle call).
enum class LayerKind { Camera, Other, Unknown };
LayerKind layerKind(AegpLayerH layer);
// The composition's layer count; false when it cannot be had.
bool readLayerCount(AegpCompH comp, int32_t* count);
// Whether `layer` is still one of the composition's layers; false when the host could not
// say for every index.
bool compHoldsLayer(AegpCompH comp, AegpLayerH layer, bool* holds);
// The layer's name as UTF-8; false when the host would not give it.
bool readLayerName(AegpLayerH layer, std::string* name);
// The composition's layer count, 0 when it cannot be had.
int32_t layerCount(AegpCompH comp);
// The layer at an index, null when it cannot be had.
AegpLayerH layerAt(AegpCompH comp, int32_t index);
// Turns the layer's video switch on or off; a failure leaves it as it was.
void setVideoSwitch(AegpLayerH layer, bool on);
