#include "engine/lang/event/Queue.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/lang/event/DropQueued.h"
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
    std::vector<Entry> later;     // main thread: what runs inside a call splice in
    std::size_t ran = 0;          // entries of active run since the outermost run began
    int depth = 0;                // runs of process on the stack
};

// Never destroyed: workers may still queue while the process exits. Constant
// initialised, so it exists before any static constructor queues, and a call
// reaches it without a guard.
union QueueStorage {
    constexpr QueueStorage() : queue() {}
    ~QueueStorage() {}
    Queue queue;
};
constinit QueueStorage storage;

Queue& queue() {
    return storage.queue;
}

void runCarried(const Function& f) {
    if (!f) throw std::bad_function_call();
    f();
}

// Runs the calls of list from index 0 to end that are due, counting them in
// ran. In place only where the list cannot grow under the call (the
// outermost run over the active list); elsewhere each is taken out of the
// list first, since the list may grow (and move) under it.
template <bool InPlace>
void runDue(std::vector<Entry>& list, std::size_t end, float dt, std::size_t& ran) {
    for (std::size_t i = 0; i < end; ++i) {
        Entry& e = list[i];
        if (e.done) continue;
        e.delay -= dt;
        if (e.delay > 0) continue;
        e.done = true;
        ++ran;
        if constexpr (InPlace) {
            e.fn();
        } else {
            Function f = std::move(e.fn);
            f();
        }
    }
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
    const bool inner = q.depth > 0;
    if (!inner) {
        // The usual frame (nothing waiting): the incoming list becomes the
        // active one and takes the active list's emptied capacity, so two
        // buffers take turns and stay in the cache.
        const bool waiting = !q.active.empty();
        {
            std::lock_guard lock(q.mutex);
            (waiting ? q.spare : q.active).swap(q.incoming);
        }
        if (waiting) {
            for (Entry& e : q.spare) q.active.push_back(std::move(e));
            q.spare.clear();
        }
        // Nothing to run (an idle frame): no listener, so the run allocates
        // nothing.
        if (q.active.empty()) return;
    } else {
        // A run inside a call: what it splices in goes to later, so that the
        // active list never grows under the outermost run.
        {
            std::lock_guard lock(q.mutex);
            q.spare.swap(q.incoming);
        }
        for (Entry& e : q.spare) q.later.push_back(std::move(e));
        q.spare.clear();
    }

    // Only the outermost run listens: two listeners would run a carried
    // function twice.
    Ptr<Link> link;
    if (!inner) link = listen(CALL_FUNCTION, &runCarried);

    struct Running {
        Queue& q;
        explicit Running(Queue& queue) : q(queue) { ++q.depth; }
        ~Running() {
            if (--q.depth > 0) return;
            // Usually every call has run: one pass frees them all.
            if (q.ran == q.active.size())
                q.active.clear();
            else
                std::erase_if(q.active, [](const Entry& e) { return e.done; });
            q.ran = 0;
            for (Entry& e : q.later)
                if (!e.done) q.active.push_back(std::move(e));
            q.later.clear();
        }
    } running(q);

    // This run visits the calls present after its own splice; what an inner
    // run splices in is that run's business. Nothing is removed from the
    // lists before the outermost run ends, so indices stay valid.
    if (inner) {
        const std::size_t laterEnd = q.later.size();
        std::size_t ranLater = 0;
        runDue<false>(q.active, q.active.size(), dt, q.ran);
        runDue<false>(q.later, laterEnd, dt, ranLater);
        return;
    }
    // The outermost run calls each function where it lies: the active list
    // does not grow or move before this run ends.
    runDue<true>(q.active, q.active.size(), dt, q.ran);
}

std::size_t dropQueued() {
    Queue& q = queue();
    std::size_t dropped = 0;
    for (;;) {
        // Taken out first and released after: a destructor that queues
        // takes the lock, and may grow the lists.
        std::vector<Entry> taken;
        {
            std::lock_guard lock(q.mutex);
            taken.swap(q.incoming);
        }
        std::vector<Function> waiting;
        for (std::vector<Entry>* list : {&q.active, &q.later}) {
            for (Entry& e : *list) {
                if (e.done) continue;
                // Marked as run: a run under way removes it when it ends.
                e.done = true;
                waiting.push_back(std::move(e.fn));
                e.fn = nullptr;
            }
        }
        if (q.depth == 0) {
            q.active.clear();
            q.later.clear();
            q.ran = 0;
        }
        if (taken.empty() && waiting.empty()) return dropped;
        dropped += taken.size() + waiting.size();
        taken.clear();
        waiting.clear();
    }
}

namespace detail {

std::size_t queuedCount() {
    Queue& q = queue();
    std::size_t waiting = 0;
    for (const Entry& e : q.active) waiting += e.done ? 0 : 1;
    for (const Entry& e : q.later) waiting += e.done ? 0 : 1;
    std::lock_guard lock(q.mutex);
    return waiting + q.incoming.size();
}

}  // namespace detail

}  // namespace lang::event
