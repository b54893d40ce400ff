#pragma once

#include <cstdint>
#include <pthread.h>

#include "engine/lang/Functor.h"
#include "engine/lang/Object.h"

namespace lang {

// One POSIX thread running a function object. The constructor clones the
// body and starts the thread at once; the destructor joins a joinable thread
// and detaches any other. A body ends its thread quietly by throwing
// lang::ThreadInterruptedException; any other exception that escapes it is
// logged and ends the process.
class Thread : public Object {
public:
    // Throws lang::Exception "Creating thread failed" when no thread starts.
    Thread(const Functor& body, bool joinable);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's scheduling priority; 0 when there is no handle.
    int getPriority() const;
    // Replaces the priority, keeping the policy; results are not examined
    // (under SCHED_OTHER the only valid priority is 0).
    void setPriority(int priority);

    bool isJoinable() const { return m_joinable; }

    // Sleeps for ms milliseconds; a signal may end the sleep early.
    static void sleep(uint32_t ms);
    // Gives up the processor.
    static void yield();
    // The number of processors online.
    static int getProcessorCount();
    // Waits up to ms milliseconds for every thread started detached (a
    // worker nobody joins) to end; true when none runs any more. A program
    // calls it before its statics go, which such a worker may still use;
    // the process's exit waits 10 s for them too.
    static bool waitForDetached(uint32_t ms);

private:
    static void* executeThread(void* cell);

    Functor* m_body;  // the running thread's own clone; it frees it
    pthread_t m_handle;
    bool m_hasHandle;
    bool m_joinable;
};

}  // namespace lang
