#include "engine/game/ResourceScope.h"

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/SceneLog.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"

namespace game {

const char* ResourceScope::TYPE_NAME = nullptr;

namespace {
const bool registered = (registerComponentClass(ResourceScope::TYPE_NAME, "game::ResourceScope",
                                                &createComponent<ResourceScope>, {}),
                         true);
}

ResourceScope::ResourceScope() = default;

ResourceScope::~ResourceScope() {
    m_sheets.clear();
}

const char* ResourceScope::getTypeName() const {
    return TYPE_NAME;
}

bool ResourceScope::addSheet(const std::string& key, lang::Ptr<SpriteSheet> sheet) {
    lang::Ptr<SpriteSheet>& slot = m_sheets[key];
    if (slot) {
        GAME_LOG("", lang::log::LEVEL_WARNING, "Sheet with a same name (%s) already exists, preventing overwrite",
                 key.c_str());
        return false;
    }
    slot = std::move(sheet);
    return true;
}

Sprite* ResourceScope::findSprite(const std::string& name) const {
    for (const auto& entry : m_sheets)
        if (Sprite* s = entry.second ? entry.second->findSprite(name) : nullptr) return s;
    return nullptr;
}

ResourceScope* ResourceScope::of(Entity* e) {
    for (; e; e = e->getParent())
        if (ResourceScope* scope = e->findComponent<ResourceScope>()) return scope;
    return nullptr;
}

}  // namespace game
