#pragma once

#include <string>

#include "engine/game/Component.h"
#include "engine/lang/event/Event.h"

namespace game {

// A free-text label on an entity. Entity-event filters use an entity's first
// tag component; the tag system indexes the world's entities by tag.
class TagComponent : public Component {
public:
    static const char* TYPE_NAME;
    // Called just before and just after a tag is replaced.
    static const lang::event::Event<void(TagComponent*)> TAG_CHANGING;
    static const lang::event::Event<void(TagComponent*)> TAG_CHANGED;

    TagComponent();

    const std::string& getTag() const { return m_tag; }
    // TAG_CHANGING, the new tag, TAG_CHANGED (also when the assignment fails).
    void setTag(const std::string& tag);

    util::JSON describeProperties() const override;
    // {"tag": tag}
    util::JSON serialize() const override;
    // Sets the tag from a string "tag"; anything else changes nothing.
    void deserialize(const util::JSON& json) override;
    const char* getTypeName() const override;

private:
    std::string m_tag;
};

}  // namespace game
