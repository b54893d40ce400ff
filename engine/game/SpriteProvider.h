#pragma once

#include <string>

namespace game {

class Sprite;

// Anything that resolves sprites by name (the game's resources).
class SpriteProvider {
public:
    virtual ~SpriteProvider() = default;
    // The sprite of that name, or null.
    virtual Sprite* getSprite(const std::string& name) = 0;
};

}  // namespace game
