/*
 * Registers a component that holds no data of its own: the constructor requires the audio system,
 * serialize returns a default JSON value and deserialize ignores its input.
 */
#include "engine/game/AudioListenerComponent.h"

#include "engine/game/AudioSystemComponent.h"
#include "engine/game/ComponentRegistration.h"

namespace game {

const char* AudioListenerComponent::TYPE_NAME = nullptr;

namespace {
// The dependency is given by address because initialization order across source files is not
// fixed, so its name may still be null here.
const bool registered =
    (registerComponentClass(AudioListenerComponent::TYPE_NAME, "game::AudioListenerComponent",
                            &createComponent<AudioListenerComponent>, {&AudioSystemComponent::TYPE_NAME}),
     true);
}

AudioListenerComponent::AudioListenerComponent() {
    requireSystem("game::AudioSystemComponent");
}

AudioListenerComponent::~AudioListenerComponent() = default;

util::JSON AudioListenerComponent::serialize() const {
    return util::JSON();
}

void AudioListenerComponent::deserialize(const util::JSON&) {}

const char* AudioListenerComponent::getTypeName() const {
    return TYPE_NAME;
}

}  // namespace game
