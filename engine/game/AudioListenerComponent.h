#pragma once

#include "engine/game/Component.h"

namespace game {

// Marks where a scene listens; recorded by the audio system, nothing more.
class AudioListenerComponent : public Component {
public:
    static const char* TYPE_NAME;

    AudioListenerComponent();
    ~AudioListenerComponent() override;

    util::JSON serialize() const override;
    void deserialize(const util::JSON& json) override;
    const char* getTypeName() const override;
};

}  // namespace game
