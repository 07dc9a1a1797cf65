// Smooth hand-held camera paths for the phone simulator: the six motion values (pitch, pan,
// roll in degrees; x, y, z offsets in composition pixels) at a moment of a take.
#pragma once

#include <array>
#include <string>

// Known paths: "orbit" (circles the scene while turning to keep it in view), "pan" (turns
// left and right), "push" (moves in toward the scene). Each has a little hand shake.
bool isHandHeldPath(const std::string& name);
std::array<float, 6> handHeldPath(const std::string& name, double t, double seconds);
