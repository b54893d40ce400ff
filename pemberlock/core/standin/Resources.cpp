/*
 * Opens an audio output at construction and forwards start, stop and volume to it; without an
 * output, starting answers false and stopping does nothing.
 */
#include "pemberlock/core/standin/Resources.h"

#include <exception>

#include "engine/lang/Log.h"

namespace standin {

Resources::Resources() {
    try {
        m_output = new audio::AudioOutput(audio::AudioConfiguration(2, 16, 44100));
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "No audio output: %s",
                         e.what());
    }
}

Resources::~Resources() {
    if (m_output) m_output->stopOutput();
}

bool Resources::startAudioOutput() {
    return m_output && m_output->startOutput();
}

void Resources::stopAudioOutput() {
    if (m_output) m_output->stopOutput();
}

bool Resources::startAudioInput() {
    // Nothing in this class sets m_input, so this answers false.
    return m_input && m_input->startInput();
}

void Resources::stopAudioInput() {
    if (m_input) m_input->stopInput();
}

void Resources::setMasterVolume(float volume) {
    // Kept even without an output, so getMasterVolume still reports it.
    m_volume = volume;
    if (m_output) m_output->setMasterVolume(volume);
}

}  // namespace standin
