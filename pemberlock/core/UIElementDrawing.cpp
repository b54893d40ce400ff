#include "pemberlock/core/UIElementDrawing.h"

#include <cmath>

#include "engine/game/BitmapFont.h"
#include "engine/game/Resources.h"
#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/presentation/DrawUtils.h"

namespace {

int typeAt(const lua::LuaTable& table, int index) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    lua_rawgeti(L, -1, index);
    return lua_type(L, -1);
}

// Only the boolean true counts, not any other value Lua calls true.
bool isTrue(const lua::LuaTable& table, const char* key) {
    return LuaFields::boolean(table, key).value_or(false);
}

void parseAnchors(game::Anchor& anchor, const lua::LuaTable& table) {
    game::parseAnchor(anchor, table.get<std::string>("hanchor"));
    game::parseAnchor(anchor, table.get<std::string>("vanchor"));
}

// What one element's drawing changes for itself alone, put back however the
// drawing ends: a failing text or anchor must not leave every later text of
// the font coloured, or the screen half transparent.
struct Restore {
    gr::Context::RenderState& state;
    bool alpha = false;
    lang::Ptr<game::BitmapFont> font;
    ~Restore() {
        if (alpha) state.alpha = 1;
        if (font) font->setDrawCallback(nullptr);
    }
};

}  // namespace

void UIElementDrawing::draw(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY,
                            float angle, float sizeFactor, const UILine* line) {
    gr::Context* context = m_gameLua.getContext();
    game::Resources* resources = m_gameLua.getResources();
    if (!context || !resources) return;
    const float sx = scaleX * sizeFactor * element.get<float>("scaleX");
    const float sy = scaleY * sizeFactor * element.get<float>("scaleY");
    // A line is text, never a list of lines again: a line that names
    // itself among its own lines must not draw forever.
    if (!line && isTrue(element, "clipped")) {
        drawLines(element, x, y, sx, sy, angle, sizeFactor);
        return;
    }

    const int fontType = LuaFields::type(element, "font");
    resources->useFont(fontType == LUA_TSTRING || fontType == LUA_TNUMBER ? element.get<std::string>("font")
                                                                          : std::string("FONT_BASIC"));

    gr::Context::RenderState& rs = context->getRenderState();
    Restore restore{rs, false, nullptr};
    DrawUtils* utils = m_gameLua.getDrawUtils();
    auto* font = dynamic_cast<game::BitmapFont*>(resources->getFont());
    if (LuaFields::type(element, "color") == LUA_TTABLE && utils && utils->effectsAvailable() && font) {
        const lua::LuaTable c = element.get<lua::LuaTable>("color");
        const gr::Color colour(c.get<float>(1), c.get<float>(2), c.get<float>(3), c.get<float>(4));
        gr::Shader* shader = element.get<std::string>("colorMode") == "fill" ? utils->getFillShader()
                             : isTrue(element, "invertedColors") ? utils->getModulateInvertedShader()
                                                                 : utils->getAlphaShader();
        // GameLua owns the helpers alone, so the callback holds them plainly:
        // it lives only until this element is drawn.
        font->setDrawCallback(
            [utils, colour, shader](gr::Context* target, game::Sprite* glyph, float gx, float gy) {
                utils->drawSprite(target, glyph, gx, gy, colour, shader);
            });
        restore.font = font;
    }

    float px = 0, py = 0;
    std::string group, text;
    game::Anchor anchor{game::Anchor::TOP, game::Anchor::LEFT};
    if (line) {
        px = line->x;
        py = line->y;
        group = line->group;
        text = line->text;
        anchor = line->anchor;
    } else {
        px = x + sizeFactor * element.get<float>("x");
        py = y + sizeFactor * element.get<float>("y");
        group = element.get<std::string>("group");
        text = element.get<std::string>("text");
        parseAnchors(anchor, element);
    }
    float dx = px / sx, dy = py / sy;
    if (isTrue(element, "floorCoordinates")) {
        dx = std::floor(dx);
        dy = std::floor(dy);
    }

    if (LuaFields::type(element, "alpha") == LUA_TNUMBER) {
        const float alpha = element.get<float>("alpha");
        if (alpha < 1) {
            rs.alpha = alpha;
            restore.alpha = true;
        }
    }
    rs.angle = angle;
    rs.m00 = std::cos(angle);
    rs.m01 = std::sin(angle);
    rs.m10 = -std::sin(angle);
    rs.m11 = std::cos(angle);
    rs.scaleX = sx;
    rs.scaleY = sy;
    const bool pivot =
        LuaFields::type(element, "rotationPivotX") == LUA_TNUMBER && LuaFields::type(element, "rotationPivotY") == LUA_TNUMBER;
    rs.pivotX = pivot ? element.get<float>("rotationPivotX") : 0;
    rs.pivotY = pivot ? element.get<float>("rotationPivotY") : 0;

    // A scale of 0 (or one out of range) puts the text nowhere a pixel could
    // show it: the glyphs are not handed on with infinite coordinates.
    if (std::isfinite(dx) && std::isfinite(dy) && std::isfinite(sx) && std::isfinite(sy)) {
        resources->drawString(group, text, dx, dy, anchor);
    } else if (!resources->getFont()) {
        throw lang::Exception(lang::Format("No font is set while trying to draw string"));
    }
}

void UIElementDrawing::drawLines(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY,
                                 float angle, float sizeFactor) {
    const lua::LuaTable lines = element.get<lua::LuaTable>("lines");
    const float ex = element.get<float>("x"), ey = element.get<float>("y");
    const std::string group = element.get<std::string>("group");
    game::Resources* resources = m_gameLua.getResources();
    const float screenHeight = float(m_gameLua.getContext()->getHeight());
    for (int i = 1; typeAt(lines, i) != LUA_TNIL; ++i) {
        const lua::LuaTable entry = lines.get<lua::LuaTable>(i);
        UILine line;
        line.x = x + sizeFactor * (ex + entry.get<float>("x"));
        line.y = y + sizeFactor * (ey + entry.get<float>("y"));
        parseAnchors(line.anchor, entry);
        line.text = entry.get<std::string>("text");
        line.group = group;
        // The font of the previous line (or the one current before) measures this one.
        const float ascent = float(resources->getFontMaxAscending());
        const float descent = float(resources->getFontMaxDescending());
        float top = line.y, bottom = line.y + scaleY * (ascent + descent);
        if (line.anchor.vertical == game::Anchor::VCENTER) {
            top = line.y - scaleY * ascent;
            bottom = line.y + scaleY * descent;
        } else if (line.anchor.vertical == game::Anchor::BOTTOM) {
            top = line.y - scaleY * (ascent + descent);
            bottom = line.y;
        }
        if (top < screenHeight && bottom >= 0)
            draw(entry, x + sizeFactor * ex, y + sizeFactor * ey, scaleX, scaleY, angle, 1, &line);
    }
}
