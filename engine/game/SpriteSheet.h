#pragma once

#include <map>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
class Image;
}  // namespace gr

namespace io {
class InputStream;
}

namespace game {

class Sprite;

// Sprites over one texture image, by name (byte order). The sheet holds one
// count on each of its sprites, which does not count the sheet itself; a
// sprite held elsewhere through lang::Ptr<Sprite> keeps the sheet alive
// (see Sprite), also after the sheet replaced it.
class SpriteSheet : public lang::Object {
public:
    // Each sprite held by the sheet.
    using SpriteMap = std::map<std::string, Sprite*>;

    SpriteSheet();
    explicit SpriteSheet(lang::Ptr<gr::Image> image);
    ~SpriteSheet() override;

    SpriteSheet(const SpriteSheet&) = delete;
    SpriteSheet& operator=(const SpriteSheet&) = delete;

    // A new image from the stream (named after it) replaces the sheet's; on
    // failure the sheet keeps its image. Texture coordinates of sprites made
    // earlier are not recomputed. A null context throws lang::Exception.
    void loadImage(gr::Context* context, io::InputStream& in);
    // The same from a bundle file.
    void loadImage(gr::Context* context, const std::string& path);
    // Drops the image; the sprites stay (and draw nothing until an image
    // comes back).
    void releaseImage();

    // A new sprite under its name, replacing (and releasing) an earlier one.
    Sprite* addSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
                      int orientation = 0);
    // The sprite of that name (names compare byte by byte), or null.
    Sprite* findSprite(const std::string& name) const;
    gr::Image* getImage() const { return m_image.get(); }
    void setImage(lang::Ptr<gr::Image> image);
    const SpriteMap& getSprites() const { return m_sprites; }

private:
    lang::Ptr<gr::Image> m_image;
    SpriteMap m_sprites;
};

}  // namespace game
