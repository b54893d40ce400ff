#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/game/SystemComponent.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace game {

class Entity;
class TagComponent;

// Indexes the entities of the world by tag. It follows the tag components
// attached to it: a tag change of one of them re-files its entity at once and
// is reported to the entity-event components.
class TagSystemComponent : public SystemComponent {
public:
    static const char* TYPE_NAME;
    using Index = std::map<std::string, std::vector<Entity*>>;

    TagSystemComponent();
    ~TagSystemComponent() override;
    const char* getTypeName() const override;

    // A tag component: attached, and its entity filed under its tag (once;
    // never under the empty tag). Anything else is refused with a warning.
    void add(Component* c) override;
    void remove(Component* c) override;

    const Index& getIndex() const { return m_index; }
    // The entities filed under tag, in the order they came.
    const std::vector<Entity*>& getEntities(const std::string& tag) const;

private:
    bool follows(TagComponent* t) const;
    void onTagChanging(TagComponent* t);
    void onTagChanged(TagComponent* t);

    Index m_index;
    lang::Ptr<lang::event::Link> m_changing;
    lang::Ptr<lang::event::Link> m_changed;
};

}  // namespace game
