#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace social {

class BaseSocialService;

// Named notifications of the social layer (the logged-in and logged-out
// notifications of BaseSocialService). Observers are called synchronously,
// in the order they registered. An observer may add or remove observers
// while it runs: one removed is not called again, one added is called from
// the next post on. Main thread only.
class SocialNotificationCenter {
public:
    struct Notification {
        std::string name;
        BaseSocialService* object = nullptr;
    };
    using Observer = std::function<void(const Notification& notification)>;

    static SocialNotificationCenter& defaultCenter();

    // Returns the id that removes the observer again.
    uint64_t addObserver(const std::string& name, Observer observer);
    void removeObserver(uint64_t id);
    void post(const std::string& name, BaseSocialService* object);

private:
    struct Entry {
        uint64_t id;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> m_entries;
    uint64_t m_nextId = 1;
};

}  // namespace social
