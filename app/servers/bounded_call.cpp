/*
 * Cancel and Cancelled guard one flag with the gate's mutex. RunBounded shares a CallState between
 * its detached thread and the waiting caller, and both use the gate's mutex and condition
 * variable. Because the thread holds its own reference to that state, it can finish after the
 * caller has stopped waiting. PostAnswer counts each answer before posting it and hands it to the
 * GUI thread.
 */
#include "bounded_call.h"

#include "vcl/application.h"

#include <system_error>
#include <thread>

void CallGate::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

bool CallGate::Cancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

namespace {

// What the waiter and the job's thread share; it lives as long as either of them needs it.
struct CallState {
    std::shared_ptr<CallGate> gate;
    bool finished = false; // under gate->mutex_
};

} // namespace

bool RunBounded(std::function<void()> job, std::chrono::milliseconds limit,
                const std::shared_ptr<CallGate>& gate) {
    auto state = std::make_shared<CallState>();
    // Without a gate, a private one serves, so only the limit or the end of the job stops the
    // wait.
    state->gate = gate ? gate : std::make_shared<CallGate>();
    if (state->gate->Cancelled()) return false;
    try {
        std::thread([state, job = std::move(job)]() mutable {
            job();
            job = nullptr; // what the job holds goes before the waiter hears of the end
            {
                std::lock_guard<std::mutex> lock(state->gate->mutex_);
                state->finished = true;
            }
            state->gate->changed_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    CallGate& g = *state->gate;
    std::unique_lock<std::mutex> lock(g.mutex_);
    // Wakes at the limit, on Cancel or when the job ends; a spurious wakeup re-checks the
    // predicate.
    g.changed_.wait_for(lock, limit, [&] { return state->finished || g.cancelled_; });
    // Read under the lock, so a job that ends just as the wait times out still counts as finished.
    return state->finished;
}

void PostAnswer(std::function<void()> answer, std::mutex& mutex, std::size_t& pending,
                const std::shared_ptr<bool>& alive) {
    ++pending;
    vcl::Application->Post(
        [&mutex, &pending, owner = std::weak_ptr<bool>(alive), answer = std::move(answer)] {
            const auto token = owner.lock();
            // An owner already destroyed or stopping leaves mutex and pending untouched, and the
            // answer is dropped.
            if (!token || !*token) return;
            {
                std::lock_guard<std::mutex> delivered(mutex);
                --pending;
            }
            answer();
        });
}
