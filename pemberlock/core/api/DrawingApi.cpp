/*
 * Gives the scripts their drawing functions. describe() binds script names to the methods here;
 * those added with addRaw read their arguments from the Lua stack themselves and return how many
 * results they leave there, the others get converted arguments. The work goes on to the drawing
 * helpers, with the context, resources, particles and objects fetched from m_gameLua on each call.
 * In the plain shape calls a null context means that nothing is drawn, without an error for the
 * script.
 */
#include "pemberlock/core/api/DrawingApi.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/BoxDrawing.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/core/LuaApi.h"
#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/lang/UTF.h"
#include "pemberlock/core/TextClipper.h"
#include "engine/io/AppFolders.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/SimpleDrawing.h"
#include "pemberlock/core/ThemeDrawing.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/presentation/Particles.h"
#include "pemberlock/presentation/Spotlight.h"
#include "pemberlock/core/GameDrawing.h"
#include "engine/lang/Log.h"
#include "pemberlock/physics/GameObject.h"

void DrawingApi::describe(LuaApi& api) {
    // Needs its name: it lives until describe() returns, so all the registrations below fall
    // within its lifetime, while an unnamed temporary would end on this line.
    const LuaApi::Drawing drawing(api);
    api.add(7, "setBGColor", this, &DrawingApi::setBGColor);
    api.add(51, "setEditing", this, &DrawingApi::setEditing);
    api.add(52, "isEditing", this, &DrawingApi::isEditing);
    api.add(53, "setWorldScale", this, &DrawingApi::setWorldScale);
    api.add(54, "drawRect", this, &DrawingApi::drawRect);
    api.add(55, "drawTexturedRect", this, &DrawingApi::drawTexturedRect);
    api.add(56, "clearParticles", this, &DrawingApi::clearParticles);
    api.addRaw(58, "setRenderState", this, &DrawingApi::setRenderState);
    api.add(59, "setAlpha", this, &DrawingApi::setAlpha);
    api.add(60, "drawLevelParticlesNative", this, &DrawingApi::drawLevelParticlesNative);
    api.add(61, "drawMenuParticlesInAdvance", this, &DrawingApi::drawMenuParticlesInAdvance);
    api.add(62, "saveParticleFile", this, &DrawingApi::saveParticleFile);
    api.add(63, "setParticleEditorActive", this, &DrawingApi::setParticleEditorActive);
    api.add(74, "drawGameNative", this, &DrawingApi::drawGameNative);
    api.add(75, "drawBackgroundNative", this, &DrawingApi::drawBackgroundNative);
    api.add(76, "drawLayer", this, &DrawingApi::drawLayer);
    api.add(77, "drawParticlesNative", this, &DrawingApi::drawParticlesNative);
    api.add(78, "setSprite", this, &DrawingApi::setSprite);
    api.add(79, "setRollingSound", this, &DrawingApi::setRollingSound);
    api.add(80, "setTexture", this, &DrawingApi::setTexture);
    api.add(83, "drawLine2D", this, &DrawingApi::drawLine2D);
    api.add(84, "drawRectLines", this, &DrawingApi::drawRectLines);
    api.add(85, "drawSlingScopeNative", this, &DrawingApi::drawSlingScopeNative);
    api.add(86, "drawRubberband", this, &DrawingApi::drawRubberband);
    api.add(95, "drawForegroundNative", this, &DrawingApi::drawForegroundNative);
    api.add(100, "clipText", this, &DrawingApi::clipText);
    api.addRaw(106, "drawBoxNative", this, &DrawingApi::drawBoxNative);
    api.addRaw(107, "drawUITextNative", this, &DrawingApi::drawUITextNative);
    api.add(112, "captureScreen", this, &DrawingApi::captureScreen);
    api.add(114, "enableSpotlight", this, &DrawingApi::enableSpotlight);
    api.add(115, "disableSpotlight", this, &DrawingApi::disableSpotlight);
    api.add(125, "setOffsetedViewport", this, &DrawingApi::setOffsetedViewport);
    api.add(168, "setFlashAnimationEnabled", this, &DrawingApi::setFlashAnimationEnabled);
    api.add(169, "native_reloadIngameSprites", this, &DrawingApi::native_reloadIngameSprites);
}

void DrawingApi::setEditing(bool on) {
    m_gameLua.setEditing(on);
}

bool DrawingApi::isEditing() {
    return m_gameLua.isEditing();
}

void DrawingApi::setWorldScale(float scale) {
    m_gameLua.setWorldScale(scale);
    // The lower limit is read afresh from the scripts' "minWorldScale" on each call, with 1 when
    // that holds no number, so a script has to set it before calling setWorldScale().
    m_gameLua.setMinimumWorldScale(static_cast<float>(LuaFields::numberOr(m_gameLua, "minWorldScale", 1.0)));
    if (auto* app = dynamic_cast<GameApp*>(m_gameLua.getApp())) {
        // Both values get the new scale, so no difference between the previous and the current
        // zoom is left over from before the call. An app that is no GameApp has no zoom state to
        // set.
        app->getZoomState().zoom = scale;
        app->getZoomState().previousZoom = scale;
    }
}

void DrawingApi::drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2, bool keepState) {
    if (gr::Context* context = m_gameLua.getContext()) SimpleDrawing::drawRect(*context, r, g, b, a, x1, y1, x2, y2, keepState);
}

void DrawingApi::drawTexturedRect(std::string, float, float, float, float, bool) {
    // The context has no textured-rectangle operation (the GLES 2 context's
    // would draw nothing), so only the render state's reset shows.
    if (gr::Context* context = m_gameLua.getContext()) SimpleDrawing::resetRenderState(*context);
}

void DrawingApi::clearParticles() {
    if (Particles* particles = m_gameLua.getParticles()) particles->clear();
}

int DrawingApi::setRenderState(lua::LuaState* state) {
    if (gr::Context* context = m_gameLua.getContext()) SimpleDrawing::setRenderState(*context, state);
    // No results for the script, which therefore cannot tell whether there was a context.
    return 0;
}

void DrawingApi::setAlpha(float alpha) {
    // Written straight into the context's render state and not put back here, so it outlasts this
    // call until something sets it again.
    if (gr::Context* context = m_gameLua.getContext()) context->getRenderState().alpha = alpha;
}

void DrawingApi::drawLevelParticlesNative(float layer) {
    // The comparison of layer with itself fails only for NaN. Together with the range it keeps out
    // the values whose cast to int would be undefined; such a call draws nothing. The cast cuts
    // the fraction, so 3.7 draws layer 3.
    if (Particles* particles = m_gameLua.getParticles(); particles && layer == layer && layer > -2.0e9f && layer < 2.0e9f)
        particles->drawLevel(static_cast<int>(layer));
}

void DrawingApi::drawMenuParticlesInAdvance() {
    // Set before the particles are looked up, so the flag is on after this call even when there
    // are none to draw.
    m_gameLua.setMenuParticlesDrawn(true);
    if (Particles* particles = m_gameLua.getParticles()) particles->drawMenu();
}

void DrawingApi::saveParticleFile(std::string name) {
    const lua::LuaTable entry =
        m_gameLua.get<lua::LuaTable>("particleTable").get<lua::LuaTable>("particles").get<lua::LuaTable>(name);
    // The name comes from the scripts (an editor's text field): it may not leave the particles folder.
    io::checkRelativePath(name);
    // With "scripts" as scriptPath, the name "smoke" is saved as "scripts/particles/smoke.lua".
    // The name has to pass the check above before it becomes part of the path.
    m_gameLua.saveTableFile(m_gameLua.get<std::string>("scriptPath") + "/particles/" + name + ".lua", entry, false);
}

void DrawingApi::setParticleEditorActive(bool on) {
    m_gameLua.setParticleEditorActive(on);
}

void DrawingApi::drawGameNative() {
    GameDrawing::drawGame(m_gameLua);
}

void DrawingApi::drawBackgroundNative() {
    // The ThemeDrawing lives for this one call, here as in drawLayer() and drawForeground(), so no
    // member of it can carry anything from one of them to the next.
    ThemeDrawing(m_gameLua).drawBackground();
}

void DrawingApi::drawLayer(float layer) {
    ThemeDrawing(m_gameLua).drawLayer(layer);
}

void DrawingApi::drawParticlesNative() {
    if (Particles* particles = m_gameLua.getParticles()) particles->drawInGame();
}

void DrawingApi::setSprite(std::string object, std::string sprite) {
    // When findObject() gives null the call is dropped without an error, so a script may name an
    // object that does not exist. setRollingSound() and setTexture() do the same.
    if (GameObject* o = GameDrawing::findObject(m_gameLua, object)) GameDrawing::setSprite(m_gameLua, *o, sprite);
}

void DrawingApi::setRollingSound(std::string object, std::string sound) {
    // Only stores the name in the object; no sound is started or stopped here.
    if (GameObject* o = GameDrawing::findObject(m_gameLua, object)) o->rollingSound = sound;
}

void DrawingApi::setTexture(std::string object, std::string texture) {
    if (GameObject* o = GameDrawing::findObject(m_gameLua, object)) GameDrawing::setTexture(m_gameLua, *o, texture);
}

void DrawingApi::drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b,
                            float a) {
    if (gr::Context* context = m_gameLua.getContext())
        GameDrawing::drawLine(*context, x1, y1, x2, y2, width, r, g, b, a);
}

void DrawingApi::drawRectLines(float x1, float y1, float x2, float y2, float width, float r, float g, float b,
                               float a) {
    if (gr::Context* context = m_gameLua.getContext())
        GameDrawing::drawRectLines(*context, x1, y1, x2, y2, width, r, g, b, a);
}

void DrawingApi::drawSlingScopeNative(float vx, float vy, float force) {
    GameDrawing::drawSlingScope(m_gameLua, vx, vy, force);
}

void DrawingApi::drawRubberband(float x1, float y1, float x2, float y2, float width, std::string sprite) {
    GameDrawing::drawRubberband(m_gameLua, x1, y1, x2, y2, width, sprite);
}

void DrawingApi::drawForegroundNative() {
    ThemeDrawing(m_gameLua).drawForeground();
}

// Breaks a text into lines no wider than the given width and leaves them in the scripts'
// "clippedText" table, as "lines" and "widestLine", instead of returning them. The result is
// stored last: if measuring throws, the "clippedText" of the call before stays as it was.
void DrawingApi::clipText(std::string group, std::string key, float width) {
    lua::LuaTable lines(m_gameLua.getState());
    lua_State* L = m_gameLua.getState()->getInterpreter();
    auto append = [&](int index, const std::string& line) {
        lua::LuaStackGuard guard(L);
        lines.push();
        // The length is passed along, so a zero byte within the line does not cut it short.
        lua_pushlstring(L, line.data(), line.size());
        lua_rawseti(L, -2, index);
    };
    int widest = 0;
    // Written as a negation so that NaN takes this branch as well as 0 and negative widths. The
    // result is then a single empty line with a widest width of 0.
    if (!(width > 0)) {
        append(1, "");  // NaN lands here too
    } else {
        game::Resources* resources = m_gameLua.getResources();
        // Without resources the key stands in for the text, but the first width asked for below
        // then throws.
        const std::string text = resources ? resources->getString(group, key) : key;
        const TextClipper::Result result = TextClipper::clip(lang::toUTF32(text), width, [&](int start, int count) {
            if (!resources) throw lang::Exception(lang::Format("No font is set while trying to get string width"));
            return resources->getStringWidth(text, start, count);
        });
        // Lua lists start at 1, so lines[0] goes to index 1.
        for (size_t i = 0; i < result.lines.size(); ++i)
            append(static_cast<int>(i + 1), lang::toUTF8(result.lines[i]));
        widest = result.widestLine;
    }
    lua::LuaTable clipped;
    // An existing table is kept and only its two keys are replaced, so other keys a script has put
    // there survive. A new one is made only when none is found.
    if (!m_gameLua.findTable("clippedText", clipped)) {
        clipped = lua::LuaTable(m_gameLua.getState());
        m_gameLua.set("clippedText", clipped);
    }
    clipped.set("lines", lines);
    clipped.set("widestLine", static_cast<float>(widest));
}

namespace {

// The table at a stack position; the binding's type error otherwise.
lua::LuaTable tableArgument(lua::LuaState* state, int index) {
    lua::LuaTable table;
    state->toTable(index, table);
    return table;
}

// A slice name: only a string names a sprite.
std::string sliceName(const lua::LuaTable& slices, const char* key) {
    return LuaFields::string(slices, key).value_or(std::string());
}

// A colour channel from 0 to 1; a missing one is full.
float channelOf(const lua::LuaTable& colour, const char* key) {
    // Missing and wrong differ: a nil channel is 1, while a value that is present but no number
    // falls to 0 below.
    if (LuaFields::isNil(colour, key)) return 1.0f;
    // Held near 0 to 1 before narrowing: the word holds no more anyway.
    return static_cast<float>(std::clamp(LuaFields::numberOr(colour, key, 0), -1.0, 2.0));
}

}  // namespace

// Arguments on the stack: the table of slice names, x, y, width, height, the horizontal and the
// vertical string, and an optional colour table. All are read before the context and resources are
// checked, so a wrong type is reported even when nothing could be drawn.
int DrawingApi::drawBoxNative(lua::LuaState* state) {
    const lua::LuaTable slices = tableArgument(state, 1);
    const float x = state->toNumber(2), y = state->toNumber(3), width = state->toNumber(4),
                height = state->toNumber(5);
    const std::string horizontal = state->toString(6), vertical = state->toString(7);
    // Stays empty without a table in eighth place, which tells "no fill" from any colour. An empty
    // table is still a fill, with all four channels at 1; {red = 0.5} gives 0.5 for red and 1 for
    // the rest.
    std::optional<uint32_t> fill;
    if (state->getTop() >= 8 && state->isTable(8)) {
        const lua::LuaTable colour = tableArgument(state, 8);
        fill = SimpleDrawing::colourWord(channelOf(colour, "red"), channelOf(colour, "green"),
                                         channelOf(colour, "blue"), channelOf(colour, "alpha"));
    }
    // A slice that is missing or no string gets an empty name and raises no error.
    BoxDrawing::Slices names;
    names.topLeft = sliceName(slices, "topLeft");
    names.topMiddle = sliceName(slices, "topMiddle");
    names.topRight = sliceName(slices, "topRight");
    names.left = sliceName(slices, "left");
    names.center = sliceName(slices, "center");
    names.right = sliceName(slices, "right");
    names.bottomLeft = sliceName(slices, "bottomLeft");
    names.bottomMiddle = sliceName(slices, "bottomMiddle");
    names.bottomRight = sliceName(slices, "bottomRight");
    gr::Context* context = m_gameLua.getContext();
    game::Resources* resources = m_gameLua.getResources();
    if (context && resources)
        BoxDrawing::draw(*context, *resources, names, x, y, width, height, horizontal, vertical, fill);
    return 0;
}

int DrawingApi::drawUITextNative(lua::LuaState* state) {
    const lua::LuaTable element = tableArgument(state, 1);
    // Only the boolean true shows the element; a missing "visible" hides it. The test comes before
    // the other arguments are read, so a hidden element costs no more than this.
    if (!LuaFields::boolean(element, "visible").value_or(false)) return 0;
    const int count = state->getTop();
    const float x = state->toNumber(2), y = state->toNumber(3);
    // The scales count only as a pair: with four arguments the fourth is ignored and both stay 1.
    // The angle needs a sixth argument and the size factor a seventh, so a script that wants a
    // later one has to pass those before it too.
    const float scaleX = count >= 5 ? state->toNumber(4) : 1.0f;
    const float scaleY = count >= 5 ? state->toNumber(5) : 1.0f;
    const float angle = count >= 6 ? state->toNumber(6) : 0.0f;
    const float sizeFactor = count >= 7 ? state->toNumber(7) : 1.0f;
    m_gameLua.drawUIElement(element, x, y, scaleX, scaleY, angle, sizeFactor);
    return 0;
}

void DrawingApi::captureScreen(std::string fileName) {
    m_gameLua.requestScreenshot(fileName);
}

void DrawingApi::enableSpotlight(float x, float y) {
    // Each call makes a new spotlight instead of moving the current one. The local Ptr holds it
    // only until this method returns, so it is positioned first and then handed to m_gameLua.
    lang::Ptr<Spotlight> spotlight(new Spotlight(m_gameLua.getContext()));
    spotlight->setPosition(float(SimpleDrawing::pixel(x)), float(SimpleDrawing::pixel(y)));
    m_gameLua.setSpotlight(spotlight.get());
}

void DrawingApi::disableSpotlight() {
    m_gameLua.setSpotlight(nullptr);
}

void DrawingApi::setOffsetedViewport(float x, float y) {
    gr::Context* context = m_gameLua.getContext();
    if (!context) return;
    // The casts cut towards zero, and the size stays that of the context. For a context of 1024 by
    // 768, x = 100 and y = -20.5 give left 100, top -20, right 1124 and bottom 748.
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    context->setViewport(gr::Rect(left, top, left + context->getWidth(), top + context->getHeight()));
}

void DrawingApi::setFlashAnimationEnabled(std::string name, bool on) {
    // find() adds nothing for a name no object has.
    if (GameObject* object = m_gameLua.getPhysics().find(name)) object->flashAnimation = on;
}

void DrawingApi::native_reloadIngameSprites() {
    game::Resources* resources = m_gameLua.getResources();
    if (resources) {
        for (const auto& [name, object] : m_gameLua.getPhysics().gameObjects) {
            // Sprites are resolved again for each object, but a texture is set again only where
            // the object has a texture name.
            GameDrawing::resolveSprite(resources, *object);
            if (!object->textureName.empty()) GameDrawing::setTexture(m_gameLua, *object, object->textureName);
        }
    }
    // Outside the check above, so the particles are cleared even when there are no resources to
    // reload from.
    if (Particles* particles = m_gameLua.getParticles()) particles->clear();
}
void DrawingApi::setBGColor(float r, float g, float b) {
    // The current theme's background tint scales the channels; themes come with the levels.
    // NaN counts as 0: it has no place in a colour channel.
    m_gameLua.setBackgroundColour(GameDrawing::colourWord(r, g, b, 255.0f));
}
