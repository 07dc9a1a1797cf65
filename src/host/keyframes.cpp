#include "host/keyframes.h"

#include <cmath>

#include "host/host_suites.h"

namespace {

constexpr double kSameTime = 1e-4;

bool isDimensional3(AegpLayerStream stream) {
    return stream == kStreamPosition || stream == kStreamOrientation;
}

// A layer's stream for the life of this object (null when the host would not give it).
class LayerStream {
  public:
    LayerStream(AegpLayerH layer, AegpLayerStream which) {
        if (streams_ && keys_)
            (void)streams_->AEGP_GetNewLayerStream(pluginState().pluginId, layer, which, &stream_);
    }
    ~LayerStream() {
        if (stream_) streams_->AEGP_DisposeStream(stream_);
    }
    LayerStream(const LayerStream&) = delete;
    LayerStream& operator=(const LayerStream&) = delete;

    explicit operator bool() const { return stream_ != nullptr; }
    AegpStreamH handle() const { return stream_; }
    const AegpStreamSuite* streams() const { return streams_.operator->(); }
    const AegpKeyframeSuite* keys() const { return keys_.operator->(); }

    int count() const {
        int32_t n = 0;
        if (keys_->AEGP_GetStreamNumKFs(stream_, &n) != kAegpNoError) return 0;
        return n;
    }
    bool keyMatches(int index, double seconds) const {
        AegpTime time{};
        return keys_->AEGP_GetKeyframeTime(stream_, index, kCompTime, &time) == kAegpNoError &&
               std::fabs(toSeconds(time) - seconds) <= kSameTime;
    }
    // Deletes, from the last index to the first, the keyframes whose match is `matching`.
    void deleteWhere(double seconds, bool matching) const {
        for (int i = count() - 1; i >= 0; --i)
            if (keyMatches(i, seconds) == matching) (void)keys_->AEGP_DeleteKeyframe(stream_, i);
    }

  private:
    HostSuite<AegpStreamSuite> streams_;
    HostSuite<AegpKeyframeSuite> keys_;
    AegpStreamH stream_ = nullptr;
};

AegpStreamValue streamValue(AegpStreamH stream, AegpLayerStream which, const StreamValue3& v) {
    AegpStreamValue value{};
    value.stream = stream;
    if (isDimensional3(which))
        value.val.threeD = {v[0], v[1], v[2]};
    else
        value.val.oneD = v[0];
    return value;
}

}  // namespace

double toSeconds(const AegpTime& time) {
    return time.scale ? static_cast<double>(time.value) / time.scale : 0.0;
}

int countKeyframes(AegpLayerH layer, AegpLayerStream stream) {
    LayerStream s(layer, stream);
    return s ? s.count() : 0;
}

bool hasKeyframeAt(AegpLayerH layer, AegpLayerStream stream, double seconds) {
    LayerStream s(layer, stream);
    if (!s) return false;
    for (int i = 0, n = s.count(); i < n; ++i)
        if (s.keyMatches(i, seconds)) return true;
    return false;
}

void deleteKeyframesAt(AegpLayerH layer, AegpLayerStream stream, double seconds) {
    LayerStream s(layer, stream);
    if (s) s.deleteWhere(seconds, true);
}

void deleteKeyframesExcept(AegpLayerH layer, AegpLayerStream stream, double seconds) {
    LayerStream s(layer, stream);
    if (s) s.deleteWhere(seconds, false);
}

void setStaticValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value) {
    LayerStream s(layer, stream);
    if (!s || s.count() != 0) return;
    AegpStreamValue v = streamValue(s.handle(), stream, value);
    (void)s.streams()->AEGP_SetStreamValue(pluginState().pluginId, s.handle(), &v);
}

bool insertKeyframe(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                    const AegpTime& time) {
    LayerStream s(layer, stream);
    if (!s) return false;
    AegpKeyIndex index = 0;
    if (s.keys()->AEGP_InsertKeyframe(s.handle(), kCompTime, &time, &index) != kAegpNoError)
        return false;
    AegpStreamValue v = streamValue(s.handle(), stream, value);
    bool set = s.keys()->AEGP_SetKeyframeValue(s.handle(), index, &v) == kAegpNoError;
    (void)s.keys()->AEGP_SetKeyframeInterpolation(s.handle(), index, kInterpolationLinear,
                                                  kInterpolationLinear);
    return set;
}

void applyPreviewValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                       const AegpTime& time, PreviewKey& key) {
    if (key.active) {
        deleteKeyframesAt(layer, stream, key.time);
        key.active = false;
    }
    if (countKeyframes(layer, stream) == 0) {
        setStaticValue(layer, stream, value);
        return;
    }
    double t = toSeconds(time);
    if (!hasKeyframeAt(layer, stream, t) && insertKeyframe(layer, stream, value, time))
        key = {t, true};
}

void applyLensValue(AegpLayerH layer, AegpLayerStream stream, double value, bool changed,
                    const AegpTime& time, PreviewKey& key) {
    if (changed) applyPreviewValue(layer, stream, {value, 0, 0}, time, key);
}
