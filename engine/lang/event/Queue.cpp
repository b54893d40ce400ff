#include "engine/lang/event/Queue.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/lang/event/Events.h"

namespace lang::event {

namespace {

struct Entry {
    Entry(float d, Function&& f) : fn(std::move(f)), delay(d) {}
    Function fn;
    float delay;
    bool done = false;  // has run (or is running); removed by the outermost run
};

struct Queue {
    // Guards incoming. Held only to append or swap, never across a call, so
    // a plain lock: the recursive one costs more on every enqueue.
    std::mutex mutex;
    std::vector<Entry> incoming;  // any thread, under the mutex
    std::vector<Entry> spare;     // takes incoming while calls wait in active, keeping its capacity
    std::vector<Entry> active;    // main thread only
    int depth = 0;                // runs of process on the stack
};

// Never destroyed: workers may still queue while the process exits.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

void runCarried(const Function& f) {
    if (!f) throw std::bad_function_call();
    f();
}

}  // namespace

void enqueue(float delay, Function fn) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    // Made in its place: the function is moved once, and a move costs no more
    // under the lock than outside it.
    q.incoming.emplace_back(delay, std::move(fn));
}

void process(float dt) {
    Queue& q = queue();
    // The usual frame (nothing waiting): the incoming list becomes the active
    // one and takes the active list's emptied capacity, so two buffers take
    // turns and stay in the cache.
    const bool waiting = !q.active.empty();
    {
        std::lock_guard lock(q.mutex);
        (waiting ? q.spare : q.active).swap(q.incoming);
    }
    if (waiting) {
        for (Entry& e : q.spare) q.active.push_back(std::move(e));
        q.spare.clear();
    }
    // Nothing to run (an idle frame): no listener, so the run allocates nothing.
    if (q.active.empty()) return;

    // Only the outermost run listens: two listeners would run a carried
    // function twice.
    Ptr<Link> link;
    if (q.depth == 0) link = listen(CALL_FUNCTION, &runCarried);

    struct Running {
        Queue& q;
        explicit Running(Queue& queue) : q(queue) { ++q.depth; }
        ~Running() {
            if (--q.depth > 0) return;
            std::erase_if(q.active, [](const Entry& e) { return e.done; });
        }
    } running(q);

    // This run visits the calls present after its own splice; what an inner
    // run splices in is that run's business. Nothing is removed from the list
    // before the outermost run ends, so indices stay valid.
    const std::size_t end = q.active.size();
    for (std::size_t i = 0; i < end; ++i) {
        Entry& e = q.active[i];
        if (e.done) continue;
        e.delay -= dt;
        if (e.delay > 0) continue;
        e.done = true;
        // The running call lives here, not in the list, which may grow (and
        // move) under it.
        Function f = std::move(e.fn);
        f();
    }
}

namespace detail {

std::size_t queuedCount() {
    Queue& q = queue();
    std::size_t waiting = 0;
    for (const Entry& e : q.active) waiting += e.done ? 0 : 1;
    std::lock_guard lock(q.mutex);
    return waiting + q.incoming.size();
}

}  // namespace detail

}  // namespace lang::event
