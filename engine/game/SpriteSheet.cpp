/*
 * Keeps named sprites over one texture image and counts its hold on them by hand, since the map
 * stores plain pointers. addSprite takes one count per entry and gives back that of the sprite it
 * replaces; the destructor gives back the rest. The image is handled apart from the map, so
 * loading, setting or releasing it leaves the entries alone.
 */
#include "engine/game/SpriteSheet.h"

#include <memory>

#include "engine/game/Sprite.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/io/BundleInputStream.h"
#include "engine/lang/Exception.h"

namespace game {

// The sheet's counts on its sprites are taken and given back at the object
// level (lang::Object's own operations), so they never count the sheet.
namespace {

void hold(const Sprite* sprite) {
    static_cast<const lang::Object*>(sprite)->addReference();
}

void letGo(const Sprite* sprite) {
    static_cast<const lang::Object*>(sprite)->releaseReference();
}

}  // namespace

SpriteSheet::SpriteSheet() = default;

SpriteSheet::SpriteSheet(lang::Ptr<gr::Image> image) : m_image(std::move(image)) {}

SpriteSheet::~SpriteSheet() {
    // The map is emptied before any count is given back, so code run by a dying sprite finds no
    // entry that points to it.
    SpriteMap sprites;
    sprites.swap(m_sprites);
    for (auto& entry : sprites) letGo(entry.second);
    m_image = nullptr;
}

void SpriteSheet::loadImage(gr::Context* context, io::InputStream& in) {
    if (!context) throw lang::Exception(lang::Format("No graphics context to load the image {0}", in.toString()));
    lang::Ptr<gr::Image> image(context->createImage(in, in.toString()));
    m_image = image;
}

void SpriteSheet::loadImage(gr::Context* context, const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    loadImage(context, *in);
}

void SpriteSheet::releaseImage() {
    m_image = nullptr;
}

Sprite* SpriteSheet::addSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
                               int orientation) {
    // The unique_ptr owns the sprite until the map has a slot for it, so a failed insertion does
    // not leak it.
    std::unique_ptr<Sprite> made(new Sprite(this, name, x, y, width, height, pivotX, pivotY, orientation));
    Sprite*& slot = m_sprites[name];
    Sprite* old = slot;
    slot = made.release();
    hold(slot);
    if (old) letGo(old);
    return slot;
}

Sprite* SpriteSheet::findSprite(const std::string& name) const {
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? nullptr : it->second;
}

void SpriteSheet::setImage(lang::Ptr<gr::Image> image) {
    m_image = std::move(image);
}

}  // namespace game
