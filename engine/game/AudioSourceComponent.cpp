/*
 * Keeps an audio clip in step with its name. Setting audioClipName runs the change handler, which
 * looks the name up in the resource scope found for the entity, and onAttach repeats the lookup if
 * it gave nothing. Volume, loop and track are plain stored values whose change handlers do
 * nothing.
 */
#include "engine/game/AudioSourceComponent.h"

#include "engine/game/AudioSystemComponent.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/ResourceScope.h"

namespace game {

const char* AudioSourceComponent::TYPE_NAME = nullptr;

namespace {
const bool registered = (registerComponentClass(AudioSourceComponent::TYPE_NAME, "game::AudioSourceComponent",
                                                &createComponent<AudioSourceComponent>,
                                                {&AudioSystemComponent::TYPE_NAME, &ResourceScope::TYPE_NAME}),
                         true);

// The type string goes under both "type" and "datatype".
util::JSON describe(const char* prettyName, const char* type) {
    util::JSON d;
    d["prettyname"] = std::string(prettyName);
    d["type"] = std::string(type);
    d["datatype"] = std::string(type);
    return d;
}
}  // namespace

// Defaults are an empty name, volume 1.0, no looping and track 0.
AudioSourceComponent::AudioSourceComponent() {
    registerNotifiedProperty("audioClipName", m_audioClipName, std::string(), this,
                             &AudioSourceComponent::onAudioClipNameChanged);
    registerNotifiedProperty("volume", m_volume, 1.0f, this, &AudioSourceComponent::onVolumeChanged);
    registerNotifiedProperty("loop", m_loop, false, this, &AudioSourceComponent::onLoopChanged);
    registerNotifiedProperty("track", m_track, 0, this, &AudioSourceComponent::onTrackChanged);
    requireSystem("game::AudioSystemComponent");
}

AudioSourceComponent::~AudioSourceComponent() = default;

AudioSourceComponent::PropertyTable& AudioSourceComponent::classProperties() {
    // One table serves every instance; being a function-local static, it is built on first use.
    static PropertyTable table;
    return table;
}

AudioSourceComponent::PropertyTable& AudioSourceComponent::getPropertiesImpl() const {
    return classProperties();
}

const char* AudioSourceComponent::getTypeName() const {
    return TYPE_NAME;
}

util::JSON AudioSourceComponent::describeProperties() const {
    util::JSON d;
    d["audioClipName"] = describe("Audio Clip Name", "String");
    d["volume"] = describe("Volume", "Float");
    d["track"] = describe("Track", "Int");
    d["loop"] = describe("Loop", "Bool");
    return d;
}

void AudioSourceComponent::onAudioClipNameChanged(lang::Property<std::string>& p) {
    resolve(p.get());
}

// A clip that is already held is kept, and an empty name is not looked up.
void AudioSourceComponent::onAttach() {
    if (!m_clip && !m_audioClipName.get().empty()) resolve(m_audioClipName.get());
}

// The old clip is always replaced, so without a scope m_clip becomes null. A name set before the
// entity has a scope therefore gives null here, and onAttach tries again.
void AudioSourceComponent::resolve(const std::string& name) {
    ResourceScope* scope = ResourceScope::of(getEntity());
    m_clip = scope ? scope->findAudioClip(name) : nullptr;
}

}  // namespace game
