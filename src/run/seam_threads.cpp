// A seam's creator starts its thread with an argument of its own choosing, so
// the search and the worker's start function are handed over through one
// process-wide slot, one creation at a time. Only tests install a creator.
#include "run/seam_threads.h"

#include "shared/mutex.h"
#include "shared/search_state.h"

namespace ferrow {
namespace {

struct Handover {
    Mutex handoverLock;
    ConditionVariable taken;  // waited on with handoverLock
    SearchState* search FERROW_GUARDED_BY(handoverLock) = nullptr;
    void* (*start)(void*)FERROW_GUARDED_BY(handoverLock) = nullptr;
};

Handover& handover() {
    // Never destroyed, like the default search that most often uses it.
    static Handover* const slot = new Handover;
    return *slot;
}

void* startHandedOver(void*) {
    Handover& slot = handover();
    SearchState* search;
    void* (*start)(void*);
    {
        MutexGuard holding(slot.handoverLock);
        search = slot.search;
        start = slot.start;
        slot.search = nullptr;
    }
    slot.taken.broadcast();
    // A creator that started a thread and still reported a failure has no
    // search to give it.
    return search ? start(search) : nullptr;
}

}  // namespace

int createThreadThroughSeam(SearchState& state, pthread_t* thread, void* (*start)(void*)) {
    Handover& slot = handover();
    MutexGuard holding(slot.handoverLock);
    slot.search = &state;
    slot.start = start;
    const int error = state.seam.createThread(thread, startHandedOver);
    if (error == 0)
        while (slot.search) slot.taken.wait(slot.handoverLock);
    slot.search = nullptr;
    return error;
}

}  // namespace ferrow
