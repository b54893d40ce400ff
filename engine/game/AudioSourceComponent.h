#pragma once

#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/game/Component.h"
#include "engine/lang/Property.h"
#include "engine/lang/Ptr.h"

namespace game {

// Names a clip of the nearest resource scope with a volume, a loop flag and
// a track. The clip is looked up whenever the name changes (and on entering
// the world while it has none); a later change of the scope's clips does not
// reach it. Nothing here plays it: the source
// is data for whoever plays the scene's sounds.
class AudioSourceComponent : public Component {
public:
    static const char* TYPE_NAME;

    AudioSourceComponent();
    ~AudioSourceComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    static PropertyTable& classProperties();
    util::JSON describeProperties() const override;
    const char* getTypeName() const override;
    // A name that found no clip when it was set (a scene's entities are
    // linked to their parents only after their components are loaded) is
    // looked up again on entering the world.
    void onAttach() override;

    const std::string& getAudioClipName() const { return m_audioClipName.get(); }
    void setAudioClipName(const std::string& name) { m_audioClipName.set(name); }
    float getVolume() const { return m_volume.get(); }
    bool getLoop() const { return m_loop.get(); }
    int getTrack() const { return m_track.get(); }
    // The clip the name resolved to, or null.
    audio::AudioClip* getClip() const { return m_clip.get(); }

    void onAudioClipNameChanged(lang::Property<std::string>& p);

private:
    void resolve(const std::string& name);
    void onVolumeChanged(lang::Property<float>&) {}
    void onLoopChanged(lang::Property<bool>&) {}
    void onTrackChanged(lang::Property<int>&) {}

    lang::Property<std::string> m_audioClipName;
    lang::Property<float> m_volume;
    lang::Property<bool> m_loop;
    lang::Property<int> m_track;
    lang::Ptr<audio::AudioClip> m_clip;
};

}  // namespace game
