#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"

namespace standin {

// The analytics back end until the real one is built: it keeps the events of
// its session in memory (tests read them) and sends nothing anywhere. The
// application key is taken and never kept or shown.
class Flurry : public lang::Object {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
    };

    explicit Flurry(const char* applicationKey);

    void logEvent(const std::string& name, const std::string& key, const std::string& value);
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);
    void endSession();

    bool isSessionOpen() const { return m_open; }
    const std::vector<Event>& getEvents() const { return m_events; }

private:
    bool m_open = true;
    std::vector<Event> m_events;
};

}  // namespace standin
