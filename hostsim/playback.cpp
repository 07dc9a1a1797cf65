/*
 * Runs the viewers' previews from a clock the caller passes in. togglePreview and seekComposition
 * note where a preview began, as clock and viewer time, using the clock of the last advance.
 * advancePlayback works out the viewer's time from that pair, so rounding does not build up.
 */
#include "hostsim/playback.h"

#include <cmath>
#include <map>

#include "hostsim/host.h"

namespace hostsim {

namespace {

// Where each previewing viewer started: composition item id -> (clock, viewer time).
std::map<int, std::pair<double, double>> previewStarts;
double lastNow = 0;

}  // namespace

void togglePreview(Item& item) {
    Viewer& viewer = item.comp->viewer;
    viewer.playing = !viewer.playing;
    if (viewer.playing) {
        viewer.time = item.comp->time;
        previewStarts[item.id] = {lastNow, viewer.time};
    } else {
        previewStarts.erase(item.id);
    }
}

void seekComposition(Item& item, double seconds) {
    item.comp->time = seconds;
    item.comp->viewer.time = seconds;
    if (item.comp->viewer.playing) previewStarts[item.id] = {lastNow, seconds};
}

void advancePlayback(double nowSeconds) {
    lastNow = nowSeconds;
    for (auto& [id, start] : previewStarts) {
        Item* item = host().project.itemById(id);
        if (!item || !item->comp || !item->comp->viewer.playing) continue;
        Composition& comp = *item->comp;
        double t = start.second + (nowSeconds - start.first);
        // Whole frames, looping at the end, as a preview shows them.
        double frames = std::floor(t * comp.fps);
        // At least one frame, so fmod has no zero divisor. At 24 fps and 5 s, total is 120; t =
        // 5.5 is frame 132, shown as frame 12 at 0.5 s.
        double total = std::max(1.0, std::floor(comp.duration * comp.fps));
        comp.viewer.time = std::fmod(frames, total) / comp.fps;
    }
}

}  // namespace hostsim
