#include "hand_held_path.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Smooth start and stop: 0 at 0, 1 at 1, flat at both ends.
double ease(double x) {
    x = std::fmin(1, std::fmax(0, x));
    return x * x * (3 - 2 * x);
}

// A hand's small unsteadiness: a few slow, unrelated sines, 0 at the start.
double shake(double t, double phase) {
    return 0.6 * (std::sin(2 * kPi * 0.9 * t + phase) - std::sin(phase)) +
           0.3 * (std::sin(2 * kPi * 2.3 * t + 2 * phase) - std::sin(2 * phase)) +
           0.1 * (std::sin(2 * kPi * 5.1 * t + 3 * phase) - std::sin(3 * phase));
}

}  // namespace

bool isHandHeldPath(const std::string& name) {
    return name == "orbit" || name == "pan" || name == "push";
}

std::array<float, 6> handHeldPath(const std::string& name, double t, double seconds) {
    double progress = seconds > 0 ? ease(t / seconds) : 0;
    double pitch = 0, pan = 0, roll = 0, x = 0, y = 0, z = 0;
    if (name == "orbit") {
        // An arc around the scene's middle (about 2000 px ahead), turning with it so that
        // the middle stays in view; it starts at the resting aim, so a take never opens on a
        // jump.
        double a = progress * kPi / 4;
        double radius = 2000;
        x = -radius * std::sin(a);
        z = radius * (1 - std::cos(a));
        pan = a * 180 / kPi;
    } else if (name == "pan") {
        pan = 25 * std::sin(2 * kPi * progress);
        pitch = 4 * std::sin(4 * kPi * progress);
    } else if (name == "push") {
        z = 900 * progress;
        y = -60 * progress;
    }
    pitch += 0.8 * shake(t, 0.0);
    pan += 0.8 * shake(t, 1.7);
    roll += 0.5 * shake(t, 3.1);
    x += 4 * shake(t, 4.2);
    y += 4 * shake(t, 5.3);
    return {static_cast<float>(pitch), static_cast<float>(pan), static_cast<float>(roll),
            static_cast<float>(x),     static_cast<float>(y),   static_cast<float>(z)};
}
