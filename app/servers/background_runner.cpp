#include "background_runner.h"

TBackgroundRunner::TBackgroundRunner(std::chrono::milliseconds limit)
    : limit_(limit), thread_([this] { Run(); }) {}

TBackgroundRunner::~TBackgroundRunner() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queued_ = nullptr;
        *alive_ = false;
    }
    gate_->Cancel(); // the job under way finishes on its own, unwatched
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TBackgroundRunner::Queue(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !job) return;
        queued_ = std::move(job);
    }
    wake_.notify_one();
}

std::size_t TBackgroundRunner::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return (queued_ ? 1 : 0) + (running_ ? 1 : 0) + delivering_;
}

void TBackgroundRunner::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || queued_; });
            if (stopping_) return;
            job = std::move(queued_);
            queued_ = nullptr;
            running_ = true;
        }
        // The job runs on a worker of its own that this thread may stop waiting for.
        auto finish = std::make_shared<Finish>();
        const bool finished = RunBounded([finish, job] { *finish = job(); }, limit_, gate_);
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        if (stopping_) return;
        if (!finished || !*finish) continue; // given up: its result never comes
        PostAnswer([finish] { (*finish)(); }, mutex_, delivering_, alive_);
    }
}
