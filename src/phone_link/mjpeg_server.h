// The phone server: HTTP for phones on the local network (one request per connection),
// MJPEG streams, and the state record where phones and the host meet.
//
// The host's main thread starts and stops the server and polls the one-slot mailboxes
// (has/take pairs) in its idle pass; phones write into them from network threads. Every
// accessor copies under its own group's lock and never blocks on the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One stream client. Records are copied whole, so text fields are fixed arrays (cut to their
// size less one byte, always NUL-terminated).
struct ClientInfo {
    int32_t fd = -1;
    char ip[64] = {};
    char name[128] = {};
    char camera[256] = {};  // empty: automatic
    bool allowed = false;   // only allowed clients drive a camera
    // Asked for with "motionSequence=1" on its stream request: each part then names the
    // newest numbered motion it shows, so the phone can time pose to frame on its own clock.
    bool wantsMotionSequence = false;
};

// How the frames reach one address, kept across its reconnections while the server runs: a
// phone whose connection cannot take a frame in time loses that frame and its stream, and
// comes back.
struct StreamHealth {
    uint64_t framesSent = 0;
    uint64_t framesDropped = 0;
    double framesPerSecond = 0.0;
    // From a motion datagram's arrival to the end of the write of the first frame that shows
    // it, over the last seconds; count 0: nothing measured.
    uint32_t motionToFrameCount = 0;
    double motionToFrameP50Ms = 0.0;
    double motionToFrameP95Ms = 0.0;
};

// The phone's motion a frame shows.
struct FrameMotion {
    uint64_t arrivalMicros = 0;  // 0: none
    uint32_t sequence = 0;
    bool numbered = false;
    bool firstShowing = false;  // no frame before this one showed it: time it
};

// Lens values of POST /camera: one set per server, from whichever phone posted last.
struct CameraSample {
    float zoom = 940.74f;
    float focusDistance = 940.74f;
    float aperture = 8.93f;
    float blurLevel = 100.0f;
    bool dof = false;
    char deviceName[128] = {};
    // The address that posted them: tells apart two phones that report the same name.
    char source[64] = {};
};

struct TimelineState {
    double currentTime = 0.0;
    double duration = 0.0;
    double fps = 30.0;
    bool playing = false;
};

enum TimelineActionCode : int32_t {
    kTimelineNone = 0,
    kTimelineSeek = 1,
    kTimelinePlay = 2,
    kTimelinePause = 3,
    kTimelineStepForward = 4,
    kTimelineStepBack = 5,
    kTimelineGoToStart = 6,
    kTimelineGoToEnd = 7,
};

struct TimelineAction {
    int32_t code = kTimelineNone;
    double time = 0.0;  // seconds; seek only
};

enum RecordCommand : int32_t {
    kRecordNone = 0,
    kRecordSingle = 1,
    kRecordStart = 2,
    kRecordStop = 3,
};

struct Registration {
    char deviceName[128] = {};
    char cameraName[256] = {};
    char source[64] = {};  // the phone's address
};

class MJPEGServer {
  public:
    struct Impl;

    MJPEGServer();
    ~MJPEGServer();
    MJPEGServer(const MJPEGServer&) = delete;
    MJPEGServer& operator=(const MJPEGServer&) = delete;

    // The bound port (port 0 asks for any free one), or 0 on failure. While running: the
    // current port, nothing else happens.
    uint16_t start(uint16_t port);
    void stop();
    // The motion receiver's UDP port, reported by GET /info and advertised by discovery.
    void setControlPort(uint16_t port);

    bool isRunning() const;
    uint16_t port() const;
    // Discovery announces the server (main thread): false when its responder could not start.
    bool isAdvertising() const;

    // --- stream clients ---
    int clientCount() const;
    std::vector<ClientInfo> snapshotClients() const;
    void setClientAllowed(int fd, bool allowed);
    bool anyClientAllowed() const;
    void closeAllClients();
    StreamHealth streamHealth(const std::string& ip) const;
    // Closes the streams of every client not on this computer (they must pair again);
    // returns how many were closed.
    int closeRemoteClients();

    // --- one-slot mailboxes: the newest value wins ---
    bool hasCameraSample() const;
    CameraSample takeCameraSample();
    void setTimelineState(const TimelineState& state);
    bool hasTimelineAction() const;
    TimelineAction takeTimelineAction();
    bool hasRecordCommand() const;
    int32_t takeRecordCommand();
    void setCameraList(const std::vector<std::string>& names);
    bool cameraListEmpty() const;
    // Registrations queue, one per phone (a newer one from the same address replaces its
    // older one), so two phones registering between two passes both get their camera.
    bool hasRegistration() const;
    Registration takeRegistration();

    // --- what the passes publish, and when nobody reads it ---
    // No stream client and no request for a few seconds: nobody reads the timeline or the
    // camera list, so the passes may stop publishing them (and spare the host their calls).
    bool phonesQuiet() const;
    // The passes stopped publishing; a reader of the timeline or the camera list then waits,
    // a bounded time, for the next pass (the request that woke the phones up makes one).
    void pausePublications();
    // A pass ran with publishing on (whether or not a composition was active to publish).
    void resumePublications();

    // --- frames, from the host's main thread ---
    // One multipart part to every client, written to all together. A client that cannot take
    // the frame within the one write bound (250 ms) is dropped; the others still get it.
    void pushFrame(const uint8_t* jpeg, size_t size);
    // One part to one client; true when all of it was written. `motion` is what the frame
    // shows of the phone's motion: the first frame to show a datagram is timed.
    bool sendFrameTo(int fd, const uint8_t* jpeg, size_t size, const FrameMotion& motion = {});

    // For tests and diagnostics: requests being read, queued or answered, plus name lookups
    // still running. After stop() only name lookups may remain; the destructor waits for
    // those too.
    int liveWorkerCount() const;
    // For tests: frame writes in progress, the sync point for what happens meanwhile; and a
    // call made by each frame write after its bytes went out, before it counts as done (set
    // it before any frame is pushed).
    int framesInFlightForTesting() const;
    void setFrameWrittenHookForTesting(std::function<void()> hook);

  private:
    // Shared with every worker thread, so the state outlives the last of them.
    std::shared_ptr<Impl> impl;
};

// Process-wide orientation inversion switches (GET /invert, the web tools' "/invert").
void getInvertFlags(bool* pitch, bool* pan, bool* roll);
// Applies a query ("pitch=1&roll=1"; empty changes nothing) and reports the flags as JSON.
std::string invertFlagsJson(const std::string& query);
