#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace lang {

// Lets one thread wait, with a time-out, until another sets a flag. The flag
// stays set until reset, so a set signal lets every later wait return at once.
class Signal {
public:
    explicit Signal(bool initiallySet = false);
    ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Sets the flag and wakes every waiter.
    void set();
    // Clears the flag.
    void reset();
    // True when the flag was seen set, false when timeoutMillis passed first.
    bool wait(uint32_t timeoutMillis);

    class Impl;

private:
    Impl* m_impl;
};

// The mutex, the condition (timed against the monotonic clock) and the flag.
class Signal::Impl {
public:
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Holds the mutex for a scope; carries the operation's name for the
    // failure text.
    class Lock {
    public:
        Lock(Impl& impl, const char* operation);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Impl& m_impl;
    };

    pthread_mutex_t mutex;
    pthread_cond_t condition;
    std::atomic<uint8_t> flag{0};
};

}  // namespace lang
