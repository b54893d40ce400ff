/*
 * Lookups go through try_emplace, so an existing text is kept and a missing one is inserted.
 */
#include "engine/game/TextGroup.h"

namespace game {

const std::string& TextGroup::getText(const std::string& id) {
    return m_texts.try_emplace(id, id).first->second;
}

void TextGroup::setText(const std::string& id, const std::string& text) {
    m_texts[id] = text;
}

}  // namespace game
