/*
 * Registers the component class with the engine during static initialization and supplies its type
 * name and an empty property table shared by its instances.
 */
#include "pemberlock/presentation/AnimationIDComponent.h"

#include "engine/game/ComponentRegistration.h"
#include "pemberlock/presentation/CallbackComponent.h"

namespace game {

const char* AnimationIDComponent::TYPE_NAME = nullptr;

namespace {
// The comma expression drops the call's own result and yields true, so a namespace constant can
// run it.
const bool registered = (registerComponentClass(AnimationIDComponent::TYPE_NAME, "game::AnimationIDComponent",
                                                &createComponent<AnimationIDComponent>,
                                                {&CallbackComponent::TYPE_NAME}),
                         true);
}

AnimationIDComponent::~AnimationIDComponent() = default;

Component::PropertyTable& AnimationIDComponent::getPropertiesImpl() const {
    static PropertyTable table;
    return table;
}

const char* AnimationIDComponent::getTypeName() const {
    return TYPE_NAME;
}

}  // namespace game
