#pragma once

#include <string>

#include "engine/game/Component.h"

namespace game {

// Marks an entity with the tag of the cut-scene it belongs to.
class AnimationIDComponent : public Component {
public:
    static const char* TYPE_NAME;  // "game::AnimationIDComponent"

    AnimationIDComponent() = default;
    explicit AnimationIDComponent(const std::string& tag) : m_tag(tag) {}
    ~AnimationIDComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    const char* getTypeName() const override;

    const std::string& getTag() const { return m_tag; }
    void setTag(const std::string& tag) { m_tag = tag; }

private:
    std::string m_tag;
};

}  // namespace game
