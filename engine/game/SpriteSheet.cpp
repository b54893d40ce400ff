#include "engine/game/SpriteSheet.h"

#include "engine/game/Sprite.h"
#include "engine/gr/Image.h"

namespace game {

SpriteSheet::SpriteSheet() = default;

SpriteSheet::SpriteSheet(lang::Ptr<gr::Image> image) : m_image(std::move(image)) {}

SpriteSheet::~SpriteSheet() {
    for (auto& entry : m_sprites) entry.second->detachFromSheet();
    m_sprites.clear();
    m_image = nullptr;
}

Sprite* SpriteSheet::addSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
                               int orientation) {
    lang::Ptr<Sprite>& slot = m_sprites[name];
    if (slot) slot->detachFromSheet();
    slot = new Sprite(this, name, x, y, width, height, pivotX, pivotY, orientation);
    return slot.get();
}

Sprite* SpriteSheet::findSprite(const std::string& name) const {
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? nullptr : it->second.get();
}

void SpriteSheet::setImage(lang::Ptr<gr::Image> image) {
    m_image = std::move(image);
}

}  // namespace game
