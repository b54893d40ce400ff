/*
 * Passes the frame step on to animation components. The constructor binds onUpdate to
 * UPDATE_MESSAGE, and onUpdate sends the same dt, unchanged, to the attached components in index
 * order under ANIMATION_UPDATE_MESSAGE.
 */
#include "engine/game/AnimationSystemComponent.h"

#include "engine/game/ComponentRegistration.h"
#include "engine/lang/event/Event.h"

namespace game {

const char* AnimationSystemComponent::TYPE_NAME = nullptr;
int32_t AnimationSystemComponent::ANIMATION_UPDATE_MESSAGE = 0;

namespace {
// The comma expression runs left to right during static initialization, so the message id is 0
// until this line has run.
const bool registered = (registerComponentClass(AnimationSystemComponent::TYPE_NAME, "game::AnimationSystemComponent",
                                                &createComponent<AnimationSystemComponent>, {}),
                         AnimationSystemComponent::ANIMATION_UPDATE_MESSAGE = lang::event::detail::newEventId(), true);
}

AnimationSystemComponent::AnimationSystemComponent() {
    registerHandler<float>(UPDATE_MESSAGE, this, &AnimationSystemComponent::onUpdate);
}

const char* AnimationSystemComponent::getTypeName() const {
    return TYPE_NAME;
}

// The size is read again on each pass, so the bound follows a list that changes during the
// updates.
void AnimationSystemComponent::onUpdate(float dt) {
    // By index, each held while it runs: an update may detach components.
    for (size_t i = 0; i < getAttached().size(); ++i) {
        lang::Ptr<Component> c = getAttached()[i];
        c->sendMessage<float>(ANIMATION_UPDATE_MESSAGE, dt);
    }
}

}  // namespace game
