#pragma once

#include <vector>

#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioOutput.h"
#include "engine/game/SystemComponent.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace game {

class AudioListenerComponent;
class AudioSourceComponent;

// A scene's audio output, configured from its data ("channels",
// "bitsPerSample", "samplesPerSecond"; 1, 16, 16000 by default), made when
// the system enters the world and run while the application has focus.
// Sources and the listener attach to it and are recorded, in order; removing
// them records nothing.
class AudioSystemComponent : public SystemComponent {
public:
    static const char* TYPE_NAME;

    AudioSystemComponent();
    ~AudioSystemComponent() override;

    util::JSON describeProperties() const override;
    util::JSON serialize() const override;
    // Each of the three keys present with a number sets its field (as int).
    void deserialize(const util::JSON& json) override;
    // A new output from the configuration replaces any other; not started.
    void onAttach() override;
    const char* getTypeName() const override;
    void add(Component* c) override;
    void remove(Component* c) override;

    // The output, made from the configuration when there is none (a failure
    // leaves none and throws); not started here.
    audio::AudioOutput* getAudioOutput();
    // Focus gained starts the output (making it first when needed); lost
    // stops it.
    void onFocus(bool hasFocus);

    const audio::AudioConfiguration& getConfiguration() const { return m_configuration; }
    AudioListenerComponent* getListener() const;
    const std::vector<lang::Ptr<AudioSourceComponent>>& getSources() const { return m_sources; }
    // The output if there is one, without making it.
    audio::AudioOutput* findAudioOutput() const { return m_output.get(); }

private:
    audio::AudioConfiguration m_configuration;
    lang::Ptr<audio::AudioOutput> m_output;
    lang::Ptr<AudioListenerComponent> m_listener;
    std::vector<lang::Ptr<AudioSourceComponent>> m_sources;
    std::vector<lang::Ptr<lang::event::Link>> m_links;
};

}  // namespace game
