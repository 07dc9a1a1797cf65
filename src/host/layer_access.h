// Small questions about a composition's layers, asked through the host's suites.
#pragma once

#include <string>

#include "host/aegp.h"

// True when the layer can be had and is a camera.
bool isCameraLayer(AegpLayerH layer);
// Whether the layer is a camera, or that the host would not say.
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
