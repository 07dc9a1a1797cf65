// A composition's camera layers, found without reading every layer on every pass. Each call
// reads the layer count and goes on with a sweep of the layers from where the last call left
// it, at most kSweepLayers of them; a sweep that reaches the last layer replaces the list,
// which then stands for kResweepPasses while the count holds.
// A composition of up to kSweepLayers layers (the usual kind) is swept whole on every call;
// on one of 100,000 a new camera is seen some passes later, a fraction of a second, and the
// host's main thread is never held by a scan of them all. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/aegp.h"

inline constexpr int32_t kSweepLayers = 4096;
// Passes (about half a second) a complete list stands while the layer count holds.
inline constexpr int64_t kResweepPasses = 30;

struct IndexedCamera {
    AegpLayerH layer = nullptr;
    int32_t index = 0;  // its index (from 0) when the sweep read it
};

struct CameraList {
    // In layer order. A layer deleted since may still be listed: a call on it fails.
    std::vector<IndexedCamera> cameras;
    // Every layer was read and each was known to be a camera or not: a name missing from
    // the list is missing from the composition.
    bool complete = false;
};

class CameraIndex {
  public:
    // The composition's cameras as of the last complete sweep (or the sweep so far, before
    // the first), after this pass's step of the sweep (`pass` tells passes apart).
    const CameraList& camerasOf(AegpCompH comp, int64_t pass);
    // As many as `slices` steps of the sweep now, fewer once it completes (for a reader that
    // comes seldom, such as the tools page).
    const CameraList& sweep(AegpCompH comp, int slices);
    void forget() { *this = CameraIndex(); }
    // The list holds for the pass that last asked: a complete sweep made it and the layer
    // count read in that pass is still the sweep's, so every layer listed is a camera of the
    // composition and no step need ask the host again.
    bool currentThisPass() const { return current_; }

  private:
    // One step; true when it completed a sweep. `fresh`: the list is recent, so a count that
    // holds needs no sweep now.
    bool step(AegpCompH comp, bool fresh);

    AegpCompH comp_ = nullptr;
    int64_t lastPass_ = -1;
    int64_t lastCompletePass_ = 0;
    CameraList list_;
    bool swept_ = false;  // a sweep of this composition has reached its end
    bool current_ = false;
    int32_t sweepCount_ = -1;
    int32_t sweepNext_ = 0;
    bool sweepUnknown_ = false;
    std::vector<IndexedCamera> sweepFound_;
};
