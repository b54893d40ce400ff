#pragma once

#include <memory>
#include <set>
#include <vector>

namespace qcs::ads {

// What the ad networks' process-wide fan-out delegates share: the one
// instance (made by the first adapter, kept for the life of the process),
// the registered adapters, and calls to each of them over a snapshot (an
// adapter removed meanwhile is skipped). Main thread.
template <class Derived, class Adapter>
class FanOut {
public:
    // Null until the first adapter made it.
    static Derived* shared() { return instance().get(); }
    static Derived& create() {
        if (!instance()) instance() = std::make_unique<Derived>();
        return *instance();
    }
    // Tests: the process as before any network was configured.
    static void resetShared() { instance().reset(); }

    void addDelegate(Adapter* adapter) { m_delegates.insert(adapter); }
    bool hasDelegates() const { return !m_delegates.empty(); }

protected:
    void eraseDelegate(Adapter* adapter) { m_delegates.erase(adapter); }
    template <class F>
    void forEach(F&& f) {
        const std::vector<Adapter*> snapshot(m_delegates.begin(), m_delegates.end());
        for (Adapter* adapter : snapshot)
            if (m_delegates.count(adapter)) f(adapter);
    }

private:
    static std::unique_ptr<Derived>& instance() {
        static std::unique_ptr<Derived> one;
        return one;
    }
    std::set<Adapter*> m_delegates;
};

}  // namespace qcs::ads
