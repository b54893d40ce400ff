#include "cloud/social/SocialNotificationCenter.h"

#include <algorithm>

namespace social {

SocialNotificationCenter& SocialNotificationCenter::defaultCenter() {
    // Never destroyed: services may post while the process ends.
    static SocialNotificationCenter* const center = new SocialNotificationCenter();
    return *center;
}

uint64_t SocialNotificationCenter::addObserver(const std::string& name, Observer observer) {
    const uint64_t id = m_nextId++;
    m_entries.push_back({id, name, std::move(observer)});
    return id;
}

void SocialNotificationCenter::removeObserver(uint64_t id) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; }),
                    m_entries.end());
}

void SocialNotificationCenter::post(const std::string& name, BaseSocialService* object) {
    // The observers of this post are those registered now; each is looked up
    // again before its call, since an earlier one may have removed it.
    const Notification notification{name, object};
    std::vector<uint64_t> ids;
    for (const Entry& e : m_entries)
        if (e.name == name) ids.push_back(e.id);
    for (uint64_t id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == m_entries.end()) continue;
        const Observer observer = it->observer;  // the entry may go while it runs
        observer(notification);
    }
}

}  // namespace social
