/*
 * Parses a skins document into nested maps, skin to slot to attachment, and answers lookups from
 * them. load comes first: until it succeeds, setSkin does nothing and lookup returns null. The
 * default and current skin are pointers into the map, so load resets them together with it.
 * setSkin only moves the current pointer, and lookup reads through both.
 */
#include "pemberlock/presentation/AnimationSkins.h"

#include "engine/io/MemoryAliasInputStream.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace {

// A missing key gives the fallback, but a key with a value that is not a number throws.
float numberOr(const util::JSON& object, const char* key, float fallback) {
    if (!object.hasKey(key)) return fallback;
    const util::JSON& value = object[key];
    value.checkType(util::JSON::Number);
    return value.getFloat();
}

}  // namespace

void AnimationSkins::load(const std::vector<uint8_t>& bytes) {
    m_skins.clear();
    m_defaultSkin = nullptr;
    m_currentSkin = nullptr;
    m_loaded = false;

    io::MemoryAliasInputStream in(bytes.data(), static_cast<int>(bytes.size()), std::string());
    const util::JSON document(in);
    document.checkType(util::JSON::Object);
    // Built aside, so a bad file leaves nothing half read.
    std::map<std::string, Skin> skins;
    for (const auto& [skinName, skinValue] : document.getObject()) {
        skinValue.checkType(util::JSON::Object);
        Skin& skin = skins[skinName];
        for (const auto& [slotName, slotValue] : skinValue.getObject()) {
            slotValue.checkType(util::JSON::Object);
            Slot& slot = skin[slotName];
            for (const auto& [attachmentName, value] : slotValue.getObject()) {
                Attachment& a = slot[attachmentName];
                a = Attachment();
                a.name = attachmentName;
                // An attachment that is not an object keeps the defaults: its own key as sprite
                // name, no offset or rotation, scale 1.
                if (!value.isObject()) continue;
                if (value.hasKey("name")) {
                    value["name"].checkType(util::JSON::String);
                    a.name = value["name"].getString();
                }
                a.x = numberOr(value, "x", 0.0f);
                a.y = numberOr(value, "y", 0.0f);
                a.scaleX = numberOr(value, "scaleX", 1.0f);
                a.scaleY = numberOr(value, "scaleY", 1.0f);
                a.rotation = numberOr(value, "rotation", 0.0f);
            }
        }
    }
    m_skins = std::move(skins);
    // Taken after the move, so it points into m_skins. The [] adds an empty "default" when the
    // document has none, so the pointer is not null after a load.
    m_defaultSkin = &m_skins["default"];
    m_loaded = true;
}

void AnimationSkins::setSkin(const std::string& name) {
    if (!m_loaded) return;
    auto it = m_skins.find(name);
    if (it != m_skins.end()) {
        m_currentSkin = &it->second;
        return;
    }
    lang::log::write("", __FILE__, "setSkin", __LINE__, lang::log::LEVEL_ERROR, "AnimationSkins -- Missing skin: %s",
                     name.c_str());
    m_currentSkin = nullptr;
}

const AnimationSkins::Attachment* AnimationSkins::find(const Skin* skin, const std::string& slot,
                                                       const std::string& attachment) {
    // A null skin is normal here: no current skin has been chosen.
    if (!skin) return nullptr;
    auto s = skin->find(slot);
    if (s == skin->end()) return nullptr;
    auto a = s->second.find(attachment);
    return a == s->second.end() ? nullptr : &a->second;
}

const AnimationSkins::Attachment* AnimationSkins::lookup(const std::string& slot,
                                                         const std::string& attachment) const {
    if (!m_loaded) return nullptr;
    // The fallback works per attachment, so a skin need only hold what differs from "default".
    if (const Attachment* a = find(m_currentSkin, slot, attachment)) return a;
    return find(m_defaultSkin, slot, attachment);
}
