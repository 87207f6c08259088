// The job flags on their own, so that code which only asks whether a job is active (the
// control rule) does not bring the job itself along.
#include <atomic>

#include "ui/job_control.h"

namespace tandrix {

namespace {

std::atomic<bool> jobActive{false};
// Its release on the job thread and acquire on the window thread hand over every field the
// job wrote.
std::atomic<bool> jobThreadRunning{false};

}  // namespace

bool JobActive() {
    return jobActive.load();
}

void SetJobActive(bool active) {
    jobActive.store(active);
}

bool JobThreadRunning() {
    return jobThreadRunning.load(std::memory_order_acquire);
}

void SetJobThreadRunning(bool running) {
    jobThreadRunning.store(running, std::memory_order_release);
}

}  // namespace tandrix
