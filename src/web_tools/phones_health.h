// The connected phones and how their streams and motion arrive, for the tools page's
// "/phones" (a route of ours beside the standard ones).
#pragma once

#include <string>

namespace lmv_web_tools {

// {"phones":[{"name":S,"address":S,"camera":S,"allowed":B,"framesPerSecond":F,
// "framesSent":N,"framesDropped":N,"motionPerSecond":F,"motionSamples":N,"motionAgeMs":N,
// "lossPercent":F,"reordered":N,"jitterMs":F,"delayAboveBestMs":F,"motionToFrameP50Ms":F,
// "motionToFrameP95Ms":F}]} in the server's client order; motionAgeMs is null before any
// motion, the link figures null for a phone that does not number its datagrams, the motion
// to frame figures null before a frame showed its motion. {"phones":[]} when the server is
// not running. Main thread.
std::string phonesJson();

}  // namespace lmv_web_tools
