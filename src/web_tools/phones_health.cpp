/*
 * Joins, for each client of the running server, the server's stream figures and the motion
 * receiver's figures into one JSON object per phone. phonesJson takes the client list and looks
 * both up by the client's address; phoneJson writes the members and lets linkJson add the ones
 * that may be null.
 */
#include "web_tools/phones_health.h"

#include <cstdio>

#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "pairing/json.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/numbers.h"

namespace lmv_web_tools {

namespace {

std::string rate(double perSecond) {
    return lmv_platform::classicFixed(perSecond, 1);  // '.' whatever the host's locale
}

// A measured figure, or null when there is nothing to measure it by.
std::string figure(bool measured, double value, int decimals) {
    return measured ? lmv_platform::classicFixed(value, decimals) : "null";
}

// How the numbered motion datagrams and the frames that show them arrive.
std::string linkJson(const StreamHealth& stream, const LinkFigures& link) {
    // With no frame timed yet the percentiles mean nothing, so they become null on their own,
    // apart from the link figures, which hang on link.measured.
    bool timed = stream.motionToFrameCount > 0;
    // Starts with a comma because it continues the object phoneJson has opened.
    return ",\"lossPercent\":" + figure(link.measured, link.lossPercent, 1) +
           ",\"reordered\":" + (link.measured ? std::to_string(link.reordered) : "null") +
           ",\"jitterMs\":" + figure(link.measured, link.jitterMs, 1) +
           ",\"delayAboveBestMs\":" + figure(link.measured, link.delayAboveBestMs, 1) +
           ",\"motionToFrameP50Ms\":" + figure(timed, stream.motionToFrameP50Ms, 1) +
           ",\"motionToFrameP95Ms\":" + figure(timed, stream.motionToFrameP95Ms, 1);
}

std::string phoneJson(const ClientInfo& client, const StreamHealth& stream,
                      const MotionHealth& motion, uint64_t nowMs) {
    std::string age = "null";
    // A last arrival of 0 means none yet. With nowMs at 5000 an arrival at 4980 gives 20; one at
    // 5003 gives 0, where the unsigned subtraction would wrap to a huge number.
    if (motion.lastArrivalMs != 0)
        age = std::to_string(nowMs > motion.lastArrivalMs ? nowMs - motion.lastArrivalMs : 0);
    return "{\"name\":" + jsonQuote(client.name) + ",\"address\":" + jsonQuote(client.ip) +
           ",\"camera\":" + jsonQuote(hostLayerName(cameraNameFor(client))) +
           ",\"allowed\":" + (client.allowed ? "true" : "false") +
           ",\"framesPerSecond\":" + rate(stream.framesPerSecond) +
           ",\"framesSent\":" + std::to_string(stream.framesSent) +
           ",\"framesDropped\":" + std::to_string(stream.framesDropped) +
           ",\"motionPerSecond\":" + rate(motion.samplesPerSecond) +
           ",\"motionSamples\":" + std::to_string(motion.samples) + ",\"motionAgeMs\":" + age +
           linkJson(stream, motion.link) + "}";
}

}  // namespace

std::string phonesJson() {
    MJPEGServer* server = getServer();
    if (!server || !server->isRunning()) return "{\"phones\":[]}";
    MotionReceiver* receiver = pluginState().receiver.get();
    // Read once, so the ages of all phones are measured against the same moment.
    uint64_t now = lmv_platform::monotonicMilliseconds();
    std::string list;
    for (const ClientInfo& client : server->snapshotClients()) {
        // Without a receiver the default figures stand in, and the stream figures are still
        // reported.
        MotionHealth motion = receiver ? receiver->sourceHealth(client.ip, now) : MotionHealth{};
        list += (list.empty() ? "" : ",") +
                phoneJson(client, server->streamHealth(client.ip), motion, now);
    }
    return "{\"phones\":[" + list + "]}";
}

}  // namespace lmv_web_tools
