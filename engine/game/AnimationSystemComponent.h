#pragma once

#include <cstdint>

#include "engine/game/SystemComponent.h"

namespace game {

// Drives every animation component attached to it: the scene's per-frame
// update becomes an animation update for each of them.
class AnimationSystemComponent : public SystemComponent {
public:
    static const char* TYPE_NAME;
    // The frame step in seconds (float), sent to each attached component.
    static int32_t ANIMATION_UPDATE_MESSAGE;

    AnimationSystemComponent();
    const char* getTypeName() const override;

    void onUpdate(float dt);
};

}  // namespace game
