// Small questions about a composition's layers, asked through the host's suites.
#pragma once

#include <string>

#include "host/aegp.h"

// True when the layer can be had and is a camera.
bool isCameraLayer(AegpLayerH layer);
// The layer's name as UTF-8; false when the host would not give it.
bool readLayerName(AegpLayerH layer, std::string* name);
// The composition's layer count, 0 when it cannot be had.
int32_t layerCount(AegpCompH comp);
// The layer at an index, null when it cannot be had.
AegpLayerH layerAt(AegpCompH comp, int32_t index);
// Turns the layer's video switch on or off; a failure leaves it as it was.
void setVideoSwitch(AegpLayerH layer, bool on);
