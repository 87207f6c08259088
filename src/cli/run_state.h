// What one job subcommand works on: the job's fields, its key and the key ring a key may be
// read from, as the window's state holds them for the window. It may hold a key string, so it
// lives in secret memory and is wiped at its end.
#pragma once

#include <memory>
#include <new>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "platform/secret_memory.h"

namespace tandrix::cli {

struct RunState : JobState, KeySelection, RingSelection {};

struct RunStateEnd {
    void operator()(RunState* state) const {
        state->~RunState();
        platform::FreeSecretBlock(state);
    }
};

using RunStateHandle = std::unique_ptr<RunState, RunStateEnd>;

inline RunStateHandle NewRunState() {
    void* block = platform::AllocateSecretStorage(sizeof(RunState));
    if (block == nullptr)
        throw std::bad_alloc();
    return RunStateHandle(new (block) RunState());
}

}  // namespace tandrix::cli
