/*
 * Owns the audio output and ties it to application focus, while recording the scene's listener and
 * sources. The configuration can be loaded from JSON and is used when an output is created, either
 * on attach or on first request. Gaining focus starts the output and losing it stops the output.
 */
#include "engine/game/AudioSystemComponent.h"

#include "engine/framework/Events.h"
#include "engine/game/AudioListenerComponent.h"
#include "engine/game/AudioSourceComponent.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/lang/event/Events.h"

namespace game {

const char* AudioSystemComponent::TYPE_NAME = nullptr;

namespace {
const bool registered = (registerComponentClass(AudioSystemComponent::TYPE_NAME, "game::AudioSystemComponent",
                                                &createComponent<AudioSystemComponent>, {}),
                         true);

// The order matters: describeProperties and deserialize pair these keys by index with their own
// arrays, so all three must change together.
const char* const KEYS[3] = {"channels", "bitsPerSample", "samplesPerSecond"};
}  // namespace

AudioSystemComponent::AudioSystemComponent() : m_configuration(1, 16, 16000) {
    // The lambda holds a raw this, so the link must not outlive the component.
    m_links.push_back(lang::event::listen(framework::FOCUS, [this](bool hasFocus) { onFocus(hasFocus); }));
}

AudioSystemComponent::~AudioSystemComponent() {
    // The focus link goes first, so no event reaches a half-destroyed system.
    m_links.clear();
    m_sources.clear();
    m_listener = nullptr;
    m_output = nullptr;
}

const char* AudioSystemComponent::getTypeName() const {
    return TYPE_NAME;
}

util::JSON AudioSystemComponent::describeProperties() const {
    const char* pretty[3] = {"Channels", "Bits Per Sample", "Samples Per Second"};
    util::JSON d;
    for (int i = 0; i < 3; ++i) {
        d[KEYS[i]]["prettyname"] = std::string(pretty[i]);
        d[KEYS[i]]["type"] = std::string("Int");
        d[KEYS[i]]["datatype"] = std::string("Int");
    }
    return d;
}

util::JSON AudioSystemComponent::serialize() const {
    util::JSON j;
    j["channels"] = m_configuration.channels;
    j["bitsPerSample"] = m_configuration.bitsPerSample;
    j["samplesPerSecond"] = m_configuration.samplesPerSecond;
    return j;
}

// Each field is optional: {"channels": 2} changes the channels and leaves the other two as they
// were. An output that already exists is not rebuilt here.
void AudioSystemComponent::deserialize(const util::JSON& json) {
    if (!json.isObject()) return;
    int32_t* fields[3] = {&m_configuration.channels, &m_configuration.bitsPerSample,
                          &m_configuration.samplesPerSecond};
    for (int i = 0; i < 3; ++i)
        if (json.hasNumber(KEYS[i])) *fields[i] = json.get(KEYS[i]).getInt();
}

void AudioSystemComponent::onAttach() {
    // Clearing first drops the old output before the new one is constructed; a single assignment
    // would construct the new one while the old was still held.
    m_output = nullptr;
    m_output = new audio::AudioOutput(m_configuration);
}

audio::AudioOutput* AudioSystemComponent::getAudioOutput() {
    // Creates the output on demand, so a focus event that comes before onAttach still finds one.
    if (!m_output) m_output = new audio::AudioOutput(m_configuration);
    return m_output.get();
}

void AudioSystemComponent::onFocus(bool hasFocus) {
    if (hasFocus) {
        // Only gaining focus may create an output; losing it without one does nothing.
        getAudioOutput()->startOutput();
    } else if (m_output) {
        m_output->stopOutput();
    }
}

// The last listener added replaces the earlier one, while sources accumulate in order of arrival.
// Other kinds are ignored.
void AudioSystemComponent::add(Component* c) {
    if (isKind<AudioListenerComponent>(c)) m_listener = static_cast<AudioListenerComponent*>(c);
    else if (isKind<AudioSourceComponent>(c)) m_sources.emplace_back(static_cast<AudioSourceComponent*>(c));
}

void AudioSystemComponent::remove(Component*) {}

AudioListenerComponent* AudioSystemComponent::getListener() const {
    return m_listener.get();
}

}  // namespace game
