/*
 * Files composites under their names, taking over the caller's counted pointer.
 */
#include "engine/game/CompoSpriteSet.h"

namespace game {

void CompoSpriteSet::addCompoSprite(const std::string& name, lang::Ptr<CompoSprite> compo) {
    m_compos[name] = std::move(compo);
}

}  // namespace game
