// The suite records hostsim hands out, each implemented over the project.
#pragma once

#include <string>

#include "host/aegp.h"

namespace hostsim {

// Fails the call when it was asked to fail through the control channel.
#define HOSTSIM_FAULT(call) \
    if (host().fails(call)) return kErrInjected

const AegpCommandSuite* commandSuite();
const AegpRegisterSuite* registerSuite();
const AegpPanelSuite* panelSuite();
const AegpItemSuite* itemSuite();
const AegpItemViewSuite* itemViewSuite();
const AegpProjSuite* projSuite();
const AegpCompSuite* compSuite();
const AegpLayerSuite* layerSuite();
const AegpStreamSuite* streamSuite();
const AegpKeyframeSuite* keyframeSuite();
const AegpMemorySuite* memorySuite();
const AegpUtilitySuite* utilitySuite();
const AegpRenderOptionsSuite* renderOptionsSuite();
const AegpRenderSuite* renderSuite();
const AegpWorldSuite* worldSuite();

// A UTF-16 text in a new memory handle, as the host returns names and script results.
AegpMemHandle newTextHandle(const std::u16string& text);
// A byte text (UTF-8 or the system code page) in a new memory handle, as script results are.
AegpMemHandle newByteHandle(const std::string& text);

}  // namespace hostsim
