#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioInput.h"
#include "engine/audio/AudioOutput.h"
#include "engine/game/TextGroupSet.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace standin {

// The least of the resource manager that the game's start needs until the
// real one is built: the data path, the audio output (and no audio input)
// and the master volume. Named assets, sheets and fonts come with it later.
class Resources {
public:
    Resources();
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    void setPath(const std::string& path) { m_path = path; }
    const std::string& getPath() const { return m_path; }

    // Null when no output could be made (no audio device on the machine).
    audio::AudioOutput* getAudioOutput() const { return m_output.get(); }
    audio::AudioInput* getAudioInput() const { return m_input.get(); }
    bool startAudioOutput();
    void stopAudioOutput();
    bool startAudioInput();
    void stopAudioInput();
    void setMasterVolume(float volume);
    float getMasterVolume() const { return m_volume; }

    // The text-group sets by name and the current text language.
    void addTextGroupSet(const std::string& name, lang::Ptr<game::TextGroupSet> set) { m_textGroupSets[name] = set; }
    lang::Ptr<game::TextGroupSet> findTextGroupSet(const std::string& name) const {
        auto it = m_textGroupSets.find(name);
        return it == m_textGroupSets.end() ? lang::Ptr<game::TextGroupSet>() : it->second;
    }
    void setLocale(const std::string& locale) { m_locale = locale; }
    const std::string& getLocale() const { return m_locale; }

private:
    std::string m_path;
    lang::Ptr<audio::AudioOutput> m_output;
    lang::Ptr<audio::AudioInput> m_input;
    float m_volume = 1.0f;
    std::map<std::string, lang::Ptr<game::TextGroupSet>> m_textGroupSets;
    std::string m_locale;
};

}  // namespace standin
