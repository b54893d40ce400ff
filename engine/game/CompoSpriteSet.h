#pragma once

#include <map>
#include <string>

#include "engine/game/CompoSprite.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game {

// The composites of one file, by name.
class CompoSpriteSet : public lang::Object {
public:
    using CompoMap = std::map<std::string, lang::Ptr<CompoSprite>>;

    // Stores the composite under name, replacing an earlier one.
    void addCompoSprite(const std::string& name, lang::Ptr<CompoSprite> compo);
    const CompoMap& getCompoSprites() const { return m_compos; }

private:
    CompoMap m_compos;
};

}  // namespace game
