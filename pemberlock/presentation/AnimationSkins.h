#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"

// The skins of one cut-scene, read from its ".skins.json" file: per skin, per
// slot, the attachments a slot can show (a sprite name and its placement).
// Lookups try the chosen skin first, then the skin "default".
class AnimationSkins : public lang::Object {
public:
    struct Attachment {
        std::string name;
        float x = 0.0f;
        float y = 0.0f;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float rotation = 0.0f;
    };
    using Slot = std::map<std::string, Attachment>;
    using Skin = std::map<std::string, Slot>;

    // Replaces everything with the file's content. Throws util::JSON's
    // ParseError for bad JSON and BadType for values of the wrong kind; the
    // object then stays unloaded.
    void load(const std::vector<uint8_t>& bytes);
    // The skin of that name becomes current; a missing one is logged and
    // leaves no current skin. Nothing before a load.
    void setSkin(const std::string& name);
    // The attachment of the current skin, else of the default; null when
    // neither has it or nothing is loaded.
    const Attachment* lookup(const std::string& slot, const std::string& attachment) const;

    bool isLoaded() const { return m_loaded; }
    const std::map<std::string, Skin>& getSkins() const { return m_skins; }

private:
    static const Attachment* find(const Skin* skin, const std::string& slot, const std::string& attachment);

    bool m_loaded = false;
    std::map<std::string, Skin> m_skins;
    // Point into m_skins, which never loses a skin after a load.
    const Skin* m_defaultSkin = nullptr;
    const Skin* m_currentSkin = nullptr;
};
