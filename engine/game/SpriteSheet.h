#pragma once

#include <map>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Image;
}

namespace game {

class Sprite;

// Sprites over one texture image, by name (byte order). The sheet owns its
// sprites; a sprite someone else still holds when the sheet lets go of it
// draws nothing from then on.
class SpriteSheet : public lang::Object {
public:
    SpriteSheet();
    explicit SpriteSheet(lang::Ptr<gr::Image> image);
    ~SpriteSheet() override;

    // A new sprite under its name, replacing (and releasing) an earlier one.
    Sprite* addSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
                      int orientation = 0);
    Sprite* findSprite(const std::string& name) const;
    gr::Image* getImage() const { return m_image.get(); }
    void setImage(lang::Ptr<gr::Image> image);
    const std::map<std::string, lang::Ptr<Sprite>>& getSprites() const { return m_sprites; }

private:
    lang::Ptr<gr::Image> m_image;
    std::map<std::string, lang::Ptr<Sprite>> m_sprites;
};

}  // namespace game
