/*
 * Keeps the counted list of components attached to a system and draws the ids of the two frame
 * messages at static initialisation. add and remove maintain the list; the destructor walks it
 * from the last attached to the first and has each entry detach before the list is cleared.
 */
#include "engine/game/SystemComponent.h"

#include <algorithm>

#include "engine/game/SceneLog.h"
#include "engine/lang/event/Event.h"

namespace game {

int32_t SystemComponent::UPDATE_MESSAGE = lang::event::detail::newEventId();
int32_t SystemComponent::RENDER_MESSAGE = lang::event::detail::newEventId();

SystemComponent::SystemComponent() = default;

SystemComponent::~SystemComponent() {
    if (!m_attached.empty()) {
        GAME_LOG("SystemComponent", lang::log::LEVEL_WARNING,
                 "Destructing system with %zd attached components, detaching...", m_attached.size());
    }
    for (auto it = m_attached.rbegin(); it != m_attached.rend(); ++it) (*it)->detachFromSystem(this, false);
    m_attached.clear();
}

void SystemComponent::add(Component* c) {
    m_attached.emplace_back(c);
}

void SystemComponent::remove(Component* c) {
    // Taken out before release: releasing may destroy c.
    std::vector<lang::Ptr<Component>> gone;
    // The others keep their order: [a, c, b, c] becomes [a, b], and gone takes both counts on c.
    auto keep = std::stable_partition(m_attached.begin(), m_attached.end(),
                                      [c](const lang::Ptr<Component>& p) { return p.get() != c; });
    for (auto it = keep; it != m_attached.end(); ++it) gone.push_back(std::move(*it));
    m_attached.erase(keep, m_attached.end());
}

}  // namespace game
