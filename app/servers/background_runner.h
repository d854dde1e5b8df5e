// TBackgroundRunner: runs network jobs one after another on a thread of its own and hands each
// job's result to the GUI thread, so that no refresh or tick makes the window wait on what the
// network answers. A job queued while another waits to start replaces it (the latest request
// stands; one queued while a job runs follows it). Each job runs through RunBounded: it is given
// up after the runner's limit, and destroying the runner gives up the job under way at once.
#pragma once

#include "bounded_call.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TBackgroundRunner {
public:
    // What a job hands back: it runs on the GUI thread, never after the runner is destroyed.
    using Finish = std::function<void()>;
    // Runs off the GUI thread and must own everything it touches (copies, shared buffers).
    using Job = std::function<Finish()>;

    explicit TBackgroundRunner(std::chrono::milliseconds limit);
    // Drops the queued job, gives up the one under way and ends its thread; waits for no peer.
    ~TBackgroundRunner();
    TBackgroundRunner(const TBackgroundRunner&) = delete;
    TBackgroundRunner& operator=(const TBackgroundRunner&) = delete;

    void Queue(Job job);
    // Jobs queued or running, and results not yet handed to the GUI thread.
    std::size_t Pending() const;

private:
    void Run();

    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Job queued_;
    bool running_ = false;
    std::size_t delivering_ = 0;
    bool stopping_ = false;
    std::shared_ptr<CallGate> gate_ = std::make_shared<CallGate>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread thread_;
};
