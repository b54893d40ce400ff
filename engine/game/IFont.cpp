/*
 * Gives drawing a whole text by forwarding it to the range form.
 */
#include "engine/game/IFont.h"

namespace game {

IFont::~IFont() = default;

void IFont::drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) {
    drawString(context, text, 0, WHOLE_TEXT, x, y, anchor);
}

}  // namespace game
