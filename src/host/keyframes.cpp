#include "host/keyframes.h"

#include <cmath>

#include "host/host_suites.h"

namespace {

// Values written through 32-bit floats come back as the same doubles; anything further off
// was changed by someone else.
constexpr double kSameValue = 1e-4;

bool isDimensional3(AegpLayerStream stream) {
    return stream == kStreamPosition || stream == kStreamOrientation;
}

// A layer's stream for the life of this object (null when the host would not give it).
class LayerStream {
  public:
    LayerStream(AegpLayerH layer, AegpLayerStream which) : which_(which) {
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
        if (keys_->AEGP_GetStreamNumKFs(stream_, &n) != kAegpNoError || n < 0)
            return kKeyCountUnknown;
        return n;
    }
    bool keyTime(int index, double* seconds) const {
        AegpTime time{};
        if (keys_->AEGP_GetKeyframeTime(stream_, index, kCompTime, &time) != kAegpNoError ||
            time.scale == 0)
            return false;
        *seconds = toSeconds(time);
        return true;
    }
    // The index of the keyframe at `seconds`, -1 when none; false when the host could not
    // tell. Keyframes are kept in time order, so this reads a handful of times, not all.
    bool find(double seconds, int* index) const {
        int n = count();
        if (n == kKeyCountUnknown) return false;
        int low = 0, high = n;  // the first key not before seconds - kSameKeyTime is in [low, high]
        while (low < high) {
            int middle = low + (high - low) / 2;
            double t = 0;
            if (!keyTime(middle, &t)) return false;
            if (t < seconds - kSameKeyTime)
                low = middle + 1;
            else
                high = middle;
        }
        *index = -1;
        if (low < n) {
            double t = 0;
            if (!keyTime(low, &t)) return false;
            if (std::fabs(t - seconds) <= kSameKeyTime) *index = low;
        }
        return true;
    }
    // Deletes, from the last index to the first, the keyframes not at `seconds`.
    bool deleteAllBut(double seconds) const {
        int n = count();
        if (n == kKeyCountUnknown) return false;
        bool all = true;
        for (int i = n - 1; i >= 0; --i) {
            double t = 0;
            if (!keyTime(i, &t)) {
                all = false;  // unknown time: kept
                continue;
            }
            if (std::fabs(t - seconds) <= kSameKeyTime) continue;
            if (keys_->AEGP_DeleteKeyframe(stream_, i) != kAegpNoError) all = false;
        }
        return all;
    }
    AegpStreamValue value(const StreamValue3& v) const {
        AegpStreamValue value{};
        value.stream = stream_;
        if (isDimensional3(which_))
            value.val.threeD = {v[0], v[1], v[2]};
        else
            value.val.oneD = v[0];
        return value;
    }
    bool keyHolds(int index, const StreamValue3& expected, bool* holds) const {
        AegpStreamValue value{};
        if (keys_->AEGP_GetNewKeyframeValue(pluginState().pluginId, stream_, index, &value) !=
            kAegpNoError)
            return false;
        StreamValue3 actual{value.val.oneD, 0, 0};
        int dimensions = 1;
        if (isDimensional3(which_)) {
            actual = {value.val.threeD.x, value.val.threeD.y, value.val.threeD.z};
            dimensions = 3;
        }
        (void)streams_->AEGP_DisposeStreamValue(&value);
        *holds = true;
        for (int i = 0; i < dimensions; ++i)
            if (!(std::fabs(actual[i] - expected[i]) <= kSameValue)) *holds = false;
        return true;
    }

  private:
    HostSuite<AegpStreamSuite> streams_;
    HostSuite<AegpKeyframeSuite> keys_;
    AegpLayerStream which_;
    AegpStreamH stream_ = nullptr;
};

}  // namespace

double toSeconds(const AegpTime& time) {
    return time.scale ? static_cast<double>(time.value) / time.scale : 0.0;
}

int countKeyframes(AegpLayerH layer, AegpLayerStream stream) {
    LayerStream s(layer, stream);
    return s ? s.count() : kKeyCountUnknown;
}

KeyAt keyframeAt(AegpLayerH layer, AegpLayerStream stream, double seconds) {
    LayerStream s(layer, stream);
    int index = -1;
    if (!s || !s.find(seconds, &index)) return KeyAt::Unknown;
    return index >= 0 ? KeyAt::Present : KeyAt::Absent;
}

bool deleteKeyframesExcept(AegpLayerH layer, AegpLayerStream stream, double seconds) {
    LayerStream s(layer, stream);
    return s && s.deleteAllBut(seconds);
}

bool deleteKeyframeHolding(AegpLayerH layer, AegpLayerStream stream, double seconds,
                           const StreamValue3* value) {
    LayerStream s(layer, stream);
    int index = -1;
    if (!s || !s.find(seconds, &index)) return false;
    if (index < 0) return true;
    if (value) {
        bool holds = false;
        if (!s.keyHolds(index, *value, &holds)) return false;
        if (!holds) return true;
    }
    return s.keys()->AEGP_DeleteKeyframe(s.handle(), index) == kAegpNoError;
}

void setStaticValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value) {
    (void)setStaticValueIfUnkeyed(layer, stream, value);
}

int setStaticValueIfUnkeyed(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value) {
    LayerStream s(layer, stream);
    int count = s ? s.count() : kKeyCountUnknown;
    if (count != 0) return count;
    AegpStreamValue v = s.value(value);
    (void)s.streams()->AEGP_SetStreamValue(pluginState().pluginId, s.handle(), &v);
    return 0;
}

namespace {

// The insert of insertKeyframe on a stream already open; `index` is where the key stands.
InsertResult insertInto(const LayerStream& s, const StreamValue3& value, const AegpTime& time,
                        AegpKeyIndex* index) {
    int existing = -1;
    // Whether the key is new decides whether a failed value may delete it: unknown, no insert.
    if (!s || !s.find(toSeconds(time), &existing)) return InsertResult::NotWritten;
    if (s.keys()->AEGP_InsertKeyframe(s.handle(), kCompTime, &time, index) != kAegpNoError)
        return InsertResult::NotWritten;
    AegpStreamValue v = s.value(value);
    if (s.keys()->AEGP_SetKeyframeValue(s.handle(), *index, &v) != kAegpNoError) {
        if (existing >= 0) return InsertResult::NotWritten;  // the key that was there stays
        return s.keys()->AEGP_DeleteKeyframe(s.handle(), *index) == kAegpNoError
                   ? InsertResult::NotWritten
                   : InsertResult::StrayLeft;
    }
    (void)s.keys()->AEGP_SetKeyframeInterpolation(s.handle(), *index, kInterpolationLinear,
                                                  kInterpolationLinear);
    return InsertResult::Written;
}

}  // namespace

InsertResult insertKeyframe(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                            const AegpTime& time) {
    LayerStream s(layer, stream);
    AegpKeyIndex index = 0;
    return insertInto(s, value, time, &index);
}

InsertResult insertKeyframeReplacing(AegpLayerH layer, AegpLayerStream stream,
                                     const StreamValue3& value, const AegpTime& time,
                                     double replaceAfter) {
    LayerStream s(layer, stream);
    AegpKeyIndex index = 0;
    InsertResult result = insertInto(s, value, time, &index);
    if (result != InsertResult::Written) return result;
    // Keys are in time order: the ones to replace sit just before the new one. Usually
    // there are none, and this reads one time.
    for (int i = index - 1; i >= 0; --i) {
        double t = 0;
        if (!s.keyTime(i, &t) || t <= replaceAfter + kSameKeyTime) break;
        if (s.keys()->AEGP_DeleteKeyframe(s.handle(), i) != kAegpNoError) break;
    }
    return result;
}
