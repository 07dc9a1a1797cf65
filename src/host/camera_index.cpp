#include "host/camera_index.h"

#include <algorithm>

#include "host/host_suites.h"

const CameraList& CameraIndex::camerasOf(AegpCompH comp, int64_t pass) {
    if (comp == comp_ && pass == lastPass_) return list_;  // one slice per pass, however many ask
    // A complete list whose composition still has as many layers stands for a while: layers
    // that come or go change the count and bring a sweep at once; only a reordering waits.
    bool fresh =
        comp == comp_ && swept_ && list_.complete && pass - lastCompletePass_ < kResweepPasses;
    if (step(comp, fresh)) lastCompletePass_ = pass;
    lastPass_ = pass;
    return list_;
}

const CameraList& CameraIndex::sweep(AegpCompH comp, int slices) {
    for (int i = 0; i < slices; ++i)
        if (step(comp, false)) break;
    return list_;
}

bool CameraIndex::step(AegpCompH comp, bool fresh) {
    if (comp != comp_) {
        forget();
        comp_ = comp;
    }
    current_ = false;
    HostSuite<AegpLayerSuite> layers;
    int32_t count = 0;
    if (!layers || layers->AEGP_GetCompNumLayers(comp, &count) != kAegpNoError || count < 0) {
        list_.complete = false;  // this step cannot tell what is there
        return true;
    }
    if (fresh && count == sweepCount_ && sweepNext_ == 0) {
        current_ = true;
        return false;
    }
    // Layers came or went: the indices of this sweep no longer hold, so it starts again.
    if (count != sweepCount_) {
        list_.complete = false;  // a camera may have come, until the new sweep ends
        sweepCount_ = count;
        sweepNext_ = 0;
        sweepUnknown_ = false;
        sweepFound_.clear();
    }
    // One suite for the slice: a layer costs the host two calls.
    int32_t end = std::min(count, sweepNext_ + kSweepLayers);
    for (int32_t i = sweepNext_; i < end; ++i) {
        AegpLayerH layer = nullptr;
        AegpObjectType type = -1;
        if (layers->AEGP_GetCompLayerByIndex(comp, i, &layer) != kAegpNoError || !layer ||
            layers->AEGP_GetLayerObjectType(layer, &type) != kAegpNoError)
            sweepUnknown_ = true;
        else if (type == kObjectCamera)
            sweepFound_.push_back({layer, i});
    }
    sweepNext_ = end;
    if (sweepNext_ >= count) {
        list_.cameras.swap(sweepFound_);
        list_.complete = !sweepUnknown_;
        current_ = list_.complete;
        swept_ = true;
        sweepFound_.clear();
        sweepNext_ = 0;
        sweepUnknown_ = false;
        return true;
    }
    if (!swept_) {
        list_.cameras = sweepFound_;  // the first sweep: what it has found so far
        list_.complete = false;
    }
    return false;
}
