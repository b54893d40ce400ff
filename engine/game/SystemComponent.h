#pragma once

#include <cstdint>
#include <vector>

#include "engine/game/Component.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace game {

// A component that others attach to while their entity is in the world,
// registered with the Host by name; systems receive the frame messages.
class SystemComponent : public Component {
public:
    // Frame step in seconds (float).
    static int32_t UPDATE_MESSAGE;
    // Draw with a context (gr::Context*).
    static int32_t RENDER_MESSAGE;

    SystemComponent();
    // Components still attached are told nothing; their entries for this
    // system are cleared.
    ~SystemComponent() override;

    // Appends c (counted); no duplicate check.
    virtual void add(Component* c);
    // Removes every occurrence of c.
    virtual void remove(Component* c);

    const std::vector<lang::Ptr<Component>>& getAttached() const { return m_attached; }

private:
    std::vector<lang::Ptr<Component>> m_attached;
};

}  // namespace game
