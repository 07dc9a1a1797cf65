// The request workers: a fixed pool that runs complete requests.
//
// A job arrives whole (the connection thread read it), so a worker only decides, answers with
// sends bounded by the socket's send time-out, and closes the socket. Stop lets a job that
// has begun finish (a pair worker that stored a key still sends it) and closes the jobs not
// yet begun unanswered.
#include <algorithm>

#include "phone_link/control_endpoints.h"
#include "phone_link/server_state.h"
#include "phone_link/text_readers.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/threads.h"

using namespace lmv_platform;

namespace {

constexpr int kRequestWorkers = 4;
// Pairing requests being read or answered at once, from one address and in all. A phone
// pairs once; more than this is a flood, and the excess gets the wait answer.
constexpr int kMaxPairsPerAddress = 2;
constexpr int kMaxPairsInAll = 16;

}  // namespace

bool MJPEGServer::Impl::startWorkers() {
    workersStopping = false;
    for (int i = 0; i < kRequestWorkers; ++i) {
        std::thread worker;
        if (!startThread(&worker, [this] { workerLoop(); })) break;
        workers.push_back(std::move(worker));
    }
    return !workers.empty();
}

void MJPEGServer::Impl::stopWorkers() {
    std::deque<RequestJob> unstarted;
    {
        std::lock_guard guard(jobsLock);
        workersStopping = true;
        unstarted.swap(jobs);
    }
    jobsReady.notify_all();
    for (RequestJob& job : unstarted) {
        closeSocket(job.socket);
        if (!job.route) releasePairSlot(job.request.peer);
        --requestsInProgress;
    }
    for (std::thread& worker : workers) worker.join();
    workers.clear();
}

void MJPEGServer::Impl::enqueue(RequestJob job) {
    {
        std::lock_guard guard(jobsLock);
        jobs.push_back(std::move(job));
    }
    jobsReady.notify_one();
}

void MJPEGServer::Impl::workerLoop() {
    for (;;) {
        RequestJob job;
        {
            std::unique_lock guard(jobsLock);
            jobsReady.wait(guard, [this] { return workersStopping || !jobs.empty(); });
            if (workersStopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Before the handler: a pass that sees what the request asked for also sees that a
        // phone is there, and publishes again.
        lastRequestMs = std::max<uint64_t>(1, monotonicMilliseconds());
        if (job.route) {
            std::string line(firstLine(job.request.text));
            logLine("[LMV HTTP] Incoming: %s", line.c_str());
            job.route->handle(*this, job.socket, job.request);
        } else {
            handlePostPair(job.socket, job.request);
            releasePairSlot(job.request.peer);
        }
        closeSocket(job.socket);
        --requestsInProgress;
    }
}

bool MJPEGServer::Impl::takePairSlot(const std::string& peer) {
    std::lock_guard guard(pairSlotsLock);
    int& mine = pairsByAddress[peer];
    if (mine >= kMaxPairsPerAddress || pairsInProgress >= kMaxPairsInAll) {
        if (mine == 0) pairsByAddress.erase(peer);
        return false;
    }
    ++mine;
    ++pairsInProgress;
    return true;
}

void MJPEGServer::Impl::releasePairSlot(const std::string& peer) {
    std::lock_guard guard(pairSlotsLock);
    auto mine = pairsByAddress.find(peer);
    if (mine == pairsByAddress.end()) return;
    if (--mine->second == 0) pairsByAddress.erase(mine);
    --pairsInProgress;
}
