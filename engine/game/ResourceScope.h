#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/game/Component.h"
#include "engine/game/IFont.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace game {

class Sprite;
class SpriteSheet;
class SystemComponent;

// The assets of one part of a scene: what its component data lists
// ("systems", "sheets", "compos", "fonts", "audioclips"), read from the
// bundle with the file names as written, on the Host's graphics context.
// The assets live as long as the scope. Components find their scope by
// walking from their entity up through its ancestors to the first scope;
// sprites resolve through findSprite, clips through findAudioClip. Independent
// of the game's Resources: the two never share assets.
class ResourceScope : public Component {
public:
    static const char* TYPE_NAME;

    ResourceScope();
    ~ResourceScope() override;
    const char* getTypeName() const override;

    // Keeps a copy of data, then loads its sections in order. Names held
    // already are refused with a warning; a missing required key or a value
    // of the wrong type throws util::JSON's exception, and a system type the
    // factory lacks throws lang::Exception "Failed to find system: \"{0}\"".
    // What was loaded before a failure stays loaded.
    void deserialize(const util::JSON& data) override;
    // A copy of the data.
    util::JSON serialize() const override;
    util::JSON describeProperties() const override;

    // The Host's system registered under type; otherwise a new one of that
    // type, registered under it and listed in the data's "systems". Null for
    // a type the component factory lacks (the data stays as it was).
    SystemComponent* getOrCreateSystem(const std::string& type);

    // Files a sheet under a key; a key already held keeps its sheet (logged).
    bool addSheet(const std::string& key, lang::Ptr<SpriteSheet> sheet);
    const std::map<std::string, lang::Ptr<SpriteSheet>>& getSheets() const { return m_sheets; }
    const std::map<std::string, lang::Ptr<IFont>>& getFonts() const { return m_fonts; }
    const std::map<std::string, lang::Ptr<audio::AudioClip>>& getAudioClips() const { return m_clips; }
    const std::map<std::string, lang::Ptr<util::JSON>>& getCompoDocuments() const { return m_compos; }
    // The sprite of that name in the first sheet, in key order, holding one.
    Sprite* findSprite(const std::string& name) const;
    audio::AudioClip* findAudioClip(const std::string& id) const;
    IFont* findFont(const std::string& id) const;

    // The nearest scope of e: e's, else its parent's, and so on; null when
    // none.
    static ResourceScope* of(Entity* e);

    // A colour array: from 255, each element's integer part cut to 8 bits is
    // shifted in from the right; read as 0xAARRGGBB.
    static uint32_t colorOf(const util::JSON& array);

private:
    void loadSystems(const util::JSON& list);
    void loadSheets(const util::JSON& list);
    void loadCompos(const util::JSON& list);
    void loadFonts(const util::JSON& list);
    void loadAudioClips(const util::JSON& list);

    std::map<std::string, lang::Ptr<SpriteSheet>> m_sheets;
    std::map<std::string, lang::Ptr<IFont>> m_fonts;
    std::map<std::string, lang::Ptr<audio::AudioClip>> m_clips;
    std::map<std::string, lang::Ptr<util::JSON>> m_compos;
    util::JSON m_data;
};

}  // namespace game
