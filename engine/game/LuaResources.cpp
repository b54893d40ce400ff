/*
 * Lets Lua scripts load, draw, measure and play the game's resources through a global table named
 * res. The constructor binds the script names to methods and publishes the table. Methods bound
 * with registerMethod have typed parameters; those bound with registerLuaMethod read their
 * arguments from the Lua stack, counted from 1, and return how many results they pushed. Both
 * kinds convert their values and pass the work to m_resources, which holds the assets. Composite
 * sprites can also be read and changed part by part, with tables as the exchange format.
 */
#include "engine/game/LuaResources.h"

#include <algorithm>
#include <cstdint>

#include "engine/game/CompoSprite.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SystemFont.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/Log.h"
#include "engine/lua/LuaArgument.h"
#include "engine/lua/LuaStackGuard.h"

namespace game {

namespace {

// Truncated toward zero, saturated at the ends of int; NaN gives 0.
int32_t truncate(float v) {
    // Only NaN differs from itself. It has to go first, because it would pass both range checks
    // and converting it to an integer is undefined.
    if (!(v == v)) return 0;
    // The bound is 2^31, which a float holds exactly, while 2147483647 has no float of its own. So
    // 3e9 gives 2147483647, and -2.7 goes through to the cast and gives -2.
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// Script numbers taken as counts, pixels or flags: truncated toward zero,
// saturated at the ends of int.
int toInt(lua::LuaState* s, int index) {
    return truncate(s->toNumber(index));
}

// An optional boolean read only when it is one.
bool optionalBoolean(lua::LuaState* s, int index, bool fallback) {
    // A value of another type counts as absent: a number 0 or 1 in this place gives the fallback.
    return s->getTop() >= index && s->isBoolean(index) ? s->toBoolean(index) : fallback;
}

// An anchor word at index, when one is there.
void readAnchor(lua::LuaState* s, int index, Anchor& anchor) {
    // A missing or nil word leaves the anchor as the caller set it, so defaults survive and two
    // calls in a row can each contribute a word.
    if (s->getTop() >= index && !s->isNil(index)) parseAnchor(anchor, s->toString(index));
}

// The id travels in the bits of a pointer that is never dereferenced: id 7 becomes address 7, and
// soundId turns it back into 7. As light userdata, a script's sound handle cannot be confused with
// a clip's text id.
void* soundHandle(int id) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

int soundId(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

void setField(lua_State* L, const char* key, float value) {
    // Expects the table on top of the stack. With key and value pushed it lies at -3, and
    // lua_rawset pops both, so the table is on top again for the next field.
    lua_pushstring(L, key);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_rawset(L, -3);
}

// Pass text as std::string: a char pointer would convert to bool and choose this overload.
void setField(lua_State* L, const char* key, bool value) {
    lua_pushstring(L, key);
    lua_pushboolean(L, value ? 1 : 0);
    lua_rawset(L, -3);
}

void setField(lua_State* L, const char* key, const std::string& value) {
    lua_pushstring(L, key);
    // The length is given, so zero bytes inside the text do not cut it short.
    lua_pushlstring(L, value.data(), value.size());
    lua_rawset(L, -3);
}

}  // namespace

gr::Color LuaResources::colorOf(float alpha, float red, float green, float blue) {
    // Truncated like every script integer, combined without clamping.
    auto word = [](float v) { return static_cast<uint32_t>(truncate(v)); };
    // With alpha 255, red 255, green 128 and blue 0 this gives 0xFFFF8000. A part above 255 spills
    // into its neighbour: green 256 sets the lowest bit of red. A blue of -1 sets all 32 bits.
    // Shifting unsigned words simply drops what leaves the top.
    const uint32_t argb = (word(alpha) << 24) | (word(red) << 16) | (word(green) << 8) | word(blue);
    return gr::Color(argb);
}

LuaResources::LuaResources(lua::LuaState* state, gr::Context* context) : lua::LuaObject(state), m_resources(context) {
    // The name given here is what scripts call, so renaming one breaks them. A handler that takes
    // optional arguments, or pushes several results, is bound with registerLuaMethod because it
    // needs the stack itself.
    registerMethod("setPath", this, &LuaResources::setPath);
    registerLuaMethod("createSpriteSheet", this, &LuaResources::createSpriteSheet);
    registerLuaMethod("createCompoSpriteSet", this, &LuaResources::createCompoSpriteSet);
    registerLuaMethod("createBitmapFont", this, &LuaResources::createBitmapFont);
    registerLuaMethod("createSystemFont", this, &LuaResources::createSystemFont);
    registerLuaMethod("createSystemFontWithStroke", this, &LuaResources::createSystemFontWithStroke);
    registerLuaMethod("createTextGroupSet", this, &LuaResources::createTextGroupSet);
    registerMethod("captureSprite", this, &LuaResources::captureSprite);
    registerLuaMethod("releaseSpriteSheet", this, &LuaResources::releaseSpriteSheet);
    registerMethod("releaseCompoSpriteSet", this, &LuaResources::releaseCompoSpriteSet);
    registerMethod("releaseFont", this, &LuaResources::releaseFont);
    registerMethod("releaseTextGroupSet", this, &LuaResources::releaseTextGroupSet);
    registerMethod("getAvailableSystemFonts", this, &LuaResources::getAvailableSystemFonts);

    registerMethod("loadLocale", this, &LuaResources::loadLocale);
    registerMethod("useLocale", this, &LuaResources::useLocale);
    registerMethod("getLocale", this, &LuaResources::getLocale);
    registerMethod("getString", this, &LuaResources::getString);
    registerMethod("useFont", this, &LuaResources::useFont);
    registerMethod("getStringWidth", this, &LuaResources::getStringWidth);
    registerMethod("getFontMaxAscending", this, &LuaResources::getFontMaxAscending);
    registerMethod("getFontMaxDescending", this, &LuaResources::getFontMaxDescending);
    registerMethod("getFontLeading", this, &LuaResources::getFontLeading);
    registerMethod("getFontTracking", this, &LuaResources::getFontTracking);
    registerMethod("getFontHeight", this, &LuaResources::getFontHeight);

    registerLuaMethod("drawSprite", this, &LuaResources::drawSprite);
    // The same handler as drawSprite: the name alone decides what is drawn, so both script calls
    // take the same arguments.
    registerLuaMethod("drawCompoSprite", this, &LuaResources::drawSprite);
    registerLuaMethod("drawString", this, &LuaResources::drawString);
    registerMethod("setClipRect", this, &LuaResources::setClipRect);
    registerLuaMethod("getClipRect", this, &LuaResources::getClipRect);
    registerLuaMethod("getSpriteBounds", this, &LuaResources::getSpriteBounds);
    registerLuaMethod("getSpritePivot", this, &LuaResources::getSpritePivot);
    registerLuaMethod("getCompoSpriteBounds", this, &LuaResources::getCompoSpriteBounds);
    registerLuaMethod("getCompoSpriteData", this, &LuaResources::getCompoSpriteData);
    registerLuaMethod("getCompoSpriteEntry", this, &LuaResources::getCompoSpriteEntry);
    registerLuaMethod("setCompoSpriteEntry", this, &LuaResources::setCompoSpriteEntry);

    registerMethod("createAudioOutput", this, &LuaResources::createAudioOutput);
    registerMethod("createAudioInput", this, &LuaResources::createAudioInput);
    registerMethod("startAudioOutput", this, &LuaResources::startAudioOutput);
    registerMethod("stopAudioOutput", this, &LuaResources::stopAudioOutput);
    registerMethod("startAudioInput", this, &LuaResources::startAudioInput);
    registerMethod("stopAudioInput", this, &LuaResources::stopAudioInput);
    registerLuaMethod("createAudio", this, &LuaResources::createAudio);
    registerMethod("createCompositeAudio", this, &LuaResources::createCompositeAudio);
    registerLuaMethod("releaseAudio", this, &LuaResources::releaseAudio);
    registerLuaMethod("playAudio", this, &LuaResources::playAudio);
    registerLuaMethod("stopAudio", this, &LuaResources::stopAudio);
    registerMethod("stopAllAudio", this, &LuaResources::stopAllAudio);
    registerLuaMethod("isAudioPlaying", this, &LuaResources::isAudioPlaying);
    registerMethod("setMasterVolume", this, &LuaResources::setMasterVolume);
    registerMethod("setTrackVolume", this, &LuaResources::setTrackVolume);
    registerMethod("getTrackVolume", this, &LuaResources::getTrackVolume);

    registerMethod("openURL", this, &LuaResources::openURL);

    // The cast hands over the object's table part, which already carries the methods bound above.
    state->getGlobals()->set("res", static_cast<const lua::LuaTable&>(*this));
}

LuaResources::~LuaResources() = default;

// Assets.

int LuaResources::createSpriteSheet(lua::LuaState* s) {
    const std::string file = s->toString(1);
    const bool reload = optionalBoolean(s, 2, false);
    const bool unused = optionalBoolean(s, 3, true);
    m_resources.createSpriteSheet(file, reload, unused);
    return 0;
}

int LuaResources::createCompoSpriteSet(lua::LuaState* s) {
    const std::string file = s->toString(1);
    m_resources.createCompoSpriteSet(file, optionalBoolean(s, 2, false));
    return 0;
}

int LuaResources::createBitmapFont(lua::LuaState* s) {
    const std::string file = s->toString(1);
    m_resources.createBitmapFont(file, optionalBoolean(s, 2, false));
    return 0;
}

int LuaResources::createSystemFont(lua::LuaState* s) {
    const std::string id = s->toString(1);
    const std::string name = s->toString(2);
    const int size = toInt(s, 3);
    const gr::Color color = colorOf(s->toNumber(4), s->toNumber(5), s->toNumber(6), s->toNumber(7));
    // A call that ends after the four colour numbers gets style 0 and no reload. A boolean in this
    // place also gives style 0 and is not taken for the reload flag, which is read only from place
    // 9.
    const int style = s->getTop() >= 8 && s->getType(8) == LUA_TNUMBER ? toInt(s, 8) : 0;
    const bool reload = optionalBoolean(s, 9, false);
    m_resources.createSystemFont(id, name, size, color, style, reload);
    return 0;
}

int LuaResources::createSystemFontWithStroke(lua::LuaState* s) {
    const std::string id = s->toString(1);
    const std::string name = s->toString(2);
    const int size = toInt(s, 3);
    const gr::Color color = colorOf(s->toNumber(4), s->toNumber(5), s->toNumber(6), s->toNumber(7));
    // Style has no default here, since the stroke width and the stroke's four colour numbers
    // follow it at fixed places; only reload, in place 14, may be left out.
    const int style = toInt(s, 8);
    const int strokeWidth = toInt(s, 9);
    const gr::Color strokeColor = colorOf(s->toNumber(10), s->toNumber(11), s->toNumber(12), s->toNumber(13));
    const bool reload = optionalBoolean(s, 14, false);
    m_resources.createSystemFontWithStroke(id, name, size, color, style, strokeWidth, strokeColor, reload);
    return 0;
}

int LuaResources::createTextGroupSet(lua::LuaState* s) {
    const std::string file = s->toString(1);
    m_resources.createTextGroupSet(file, optionalBoolean(s, 2, false));
    return 0;
}

int LuaResources::releaseSpriteSheet(lua::LuaState* s) {
    const std::string file = s->toString(1);
    // Read whatever its type once it is present, unlike the flags that go through optionalBoolean.
    const bool imageOnly = s->getTop() >= 2 ? s->toBoolean(2) : false;
    m_resources.releaseSpriteSheet(file, imageOnly);
    return 0;
}

lua::LuaTable LuaResources::getAvailableSystemFonts() {
    lua::LuaState* s = getState();
    lua::LuaTable table(s);
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    int n = 0;
    for (const std::string& name : SystemFont::getAvailableFontNames()) {
        lua_pushlstring(L, name.data(), name.size());
        // Lua lists start at 1, hence the increment before use. The call pops the name, which puts
        // the table back on top for the next round.
        lua_rawseti(L, -2, ++n);
    }
    return table;
}

// Drawing and sprites.

int LuaResources::drawSprite(lua::LuaState* s) {
    const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
    // With a number second the name comes first; otherwise the first
    // argument (a sheet name, once) is ignored and everything moves right.
    const int base = s->getType(2) == LUA_TNUMBER ? 1 : 2;
    // For ("car", 10, 20) the second argument is a number, so base is 1; for ("sheet", "car", 10,
    // 20) it is 2, and both draw car at 10, 20. A coordinate given as text in second place does
    // not count as a number and would shift the reading.
    const std::string name = s->toString(base);
    const float x = s->toNumber(base + 1);
    const float y = s->toNumber(base + 2);
    Anchor anchor;
    readAnchor(s, base + 3, anchor);
    readAnchor(s, base + 4, anchor);
    // A size needs both numbers, and they come after the two anchor places, which can be nil:
    // ("car", 10, 20, nil, nil, 64, 32) has 7 arguments and base 1, so it is drawn 64 by 32. With
    // a width alone the sprite is drawn without a given size.
    if (s->getTop() >= base + 6) {
        const float width = s->toNumber(base + 5), height = s->toNumber(base + 6);
        m_resources.drawSprite(name, x, y, width, height, anchor);
    } else {
        m_resources.drawSprite(name, x, y, anchor);
    }
    return 0;
}

int LuaResources::drawString(lua::LuaState* s) {
    const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
    const std::string set = s->toString(1);
    const std::string key = s->toString(2);
    const float x = s->toNumber(3), y = s->toNumber(4);
    // Text without anchor words hangs from its top left corner.
    Anchor anchor{Anchor::TOP, Anchor::LEFT};
    readAnchor(s, 5, anchor);
    readAnchor(s, 6, anchor);
    m_resources.drawString(set, key, x, y, anchor);
    return 0;
}

void LuaResources::setClipRect(float x, float y, float width, float height) {
    // The far edges are truncated after adding, not the width and height themselves: x 0.6 with
    // width 10.6 gives edges 0 and 11, where a truncated width would end at 10.
    m_resources.setClipRect(gr::Rect(truncate(x), truncate(y), truncate(x + width), truncate(y + height)));
}

int LuaResources::getClipRect(lua::LuaState* s) {
    const gr::Rect& r = m_resources.getClipRect();
    s->pushNumber(static_cast<float>(r.left));
    s->pushNumber(static_cast<float>(r.top));
    // Gives back position and size, the form setClipRect takes. The subtraction is done in 64 bits
    // because the edges may be saturated: from -2147483648 to 2147483647 is 4294967295 wide, too
    // much for an int.
    s->pushNumber(static_cast<float>(static_cast<int64_t>(r.right) - r.left));
    s->pushNumber(static_cast<float>(static_cast<int64_t>(r.bottom) - r.top));
    return 4;
}

int LuaResources::getSpriteBounds(lua::LuaState* s) {
    // A single argument is the name; with more, the name is the second and the first is ignored,
    // as in the longer form of drawSprite.
    const std::string name = s->toString(s->getTop() == 1 ? 1 : 2);
    s->pushNumber(static_cast<float>(m_resources.getSpriteWidth(name)));
    s->pushNumber(static_cast<float>(m_resources.getSpriteHeight(name)));
    return 2;
}

int LuaResources::getSpritePivot(lua::LuaState* s) {
    const std::string name = s->toString(s->getTop() == 1 ? 1 : 2);
    s->pushNumber(static_cast<float>(m_resources.getSpritePivotX(name)));
    s->pushNumber(static_cast<float>(m_resources.getSpritePivotY(name)));
    return 2;
}

// Here what is the log format and must hold exactly one %s, for the name. Callers answer a null
// with 0 results, so the script receives nothing instead of an error.
CompoSprite* LuaResources::compoFor(lua::LuaState* s, const char* what) {
    const std::string name = s->toString(1);
    CompoSprite* compo = m_resources.getCompoSprite(name);
    if (!compo) GAME_LOG("", lang::log::LEVEL_ERROR, what, name.c_str());
    return compo;
}

int LuaResources::getCompoSpriteBounds(lua::LuaState* s) {
    const std::string name = s->toString(s->getTop() == 1 ? 1 : 2);
    CompoSprite* compo = m_resources.getCompoSprite(name);
    if (!compo) {
        GAME_LOG("", lang::log::LEVEL_ERROR, "Could not find composprite (for get): %s", name.c_str());
        return 0;
    }
    // Must come before the reads below, which rely on the current size and pivot. The results are
    // left, top, right and bottom as seen from the pivot: a 100 by 50 sprite with its pivot at 20,
    // 10 gives -20, -10, 80, 40.
    compo->updateBounds();
    s->pushNumber(static_cast<float>(-compo->getPivotX()));
    s->pushNumber(static_cast<float>(-compo->getPivotY()));
    s->pushNumber(static_cast<float>(compo->getWidth() - compo->getPivotX()));
    s->pushNumber(static_cast<float>(compo->getHeight() - compo->getPivotY()));
    return 4;
}

int LuaResources::getCompoSpriteData(lua::LuaState* s) {
    CompoSprite* compo = compoFor(s, "Could not find composprite (for get): %s");
    if (!compo) return 0;
    lua_State* L = s->getInterpreter();
    lua_createtable(L, compo->getEntryCount(), 0);
    for (int i = 0; i < compo->getEntryCount(); ++i) {
        const CompoSprite::Entry* e = compo->getEntry(i);
        // Each part becomes a small list of name, x and y, built on top of the outer table.
        lua_createtable(L, 3, 0);
        lua_pushlstring(L, e->name.data(), e->name.size());
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, static_cast<lua_Number>(e->x));
        lua_rawseti(L, -2, 2);
        lua_pushnumber(L, static_cast<lua_Number>(e->y));
        lua_rawseti(L, -2, 3);
        // Pops the finished part into the outer list. Places here count from 1 while partOf counts
        // from 0, so the part in place 1 is number 0 for getCompoSpriteEntry.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

CompoSprite::Entry* LuaResources::partOf(lua::LuaState* s, CompoSprite& compo) {
    if (s->getTop() < 2) return nullptr;
    switch (s->getType(2)) {
    case LUA_TNUMBER: {
        // Counted from 0; outside the parts there is none.
        const float index = s->toNumber(2);
        // Written as a negation so that NaN is refused too, and checked as a float before the
        // cast. With 3 parts, 2.9 selects the last one, while 3 and -0.5 select none.
        if (!(index >= 0.0f) || index >= static_cast<float>(compo.getEntryCount())) return nullptr;
        return compo.getEntry(static_cast<int>(index));
    }
    case LUA_TSTRING:
        // The type is the argument's own, so the text "1" is looked up as a part's name and not as
        // a number.
        return compo.getSpriteEntry(s->toString(2));
    default:
        return nullptr;
    }
}

int LuaResources::getCompoSpriteEntry(lua::LuaState* s) {
    CompoSprite* compo = compoFor(s, "Could not find composprite (for get): %s");
    if (!compo) return 0;
    CompoSprite::Entry* e = partOf(s, *compo);
    if (!e) return 0;
    lua_State* L = s->getInterpreter();
    // Room for the nine named fields set below; keep the number in step when adding one.
    lua_createtable(L, 0, 9);
    setField(L, "name", e->name);
    setField(L, "x", e->x);
    setField(L, "y", e->y);
    setField(L, "scaleX", e->scaleX);
    setField(L, "scaleY", e->scaleY);
    setField(L, "angle", e->angle);
    // A part stores mirroring as the sign of a factor, and scripts see a boolean.
    // setCompoSpriteEntry turns it back into -1 or 1.
    setField(L, "flipX", e->flipX < 0);
    setField(L, "flipY", e->flipY < 0);
    setField(L, "visible", e->visible);
    return 1;
}

int LuaResources::setCompoSpriteEntry(lua::LuaState* s) {
    CompoSprite* compo = compoFor(s, "Could not find composprite (for set): %s");
    if (!compo) return 0;
    // The table is required whether or not a part is found.
    s->checkType(3, LUA_TTABLE);
    CompoSprite::Entry* e = partOf(s, *compo);
    if (!e) return 0;
    lua::LuaStackGuard guard(s->getInterpreter());
    lua_State* L = s->getInterpreter();
    // Pushes the value under key; false (nothing pushed) when it is nil.
    auto field = [&](const char* key) {
        // The script's table is addressed by its fixed place 3, which stays right whatever lies
        // above it. lua_rawget replaces the key with the value, and a nil is popped at once, so a
        // missing field leaves both the stack and the part unchanged.
        lua_pushstring(L, key);
        lua_rawget(L, 3);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        return true;
    };
    auto number = [&]() {
        // Call number or truth once after field returned true, since each pops the value that
        // field left. Text that is not numeric reads as 0.
        const float v = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return v;
    };
    auto truth = [&]() {
        // Lua's own rule applies: only false and nil are false, so visible = 0 shows the part.
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    };
    if (field("name")) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // Copied before the pop, because the characters belong to Lua. A value that is neither
        // text nor number gives an empty name.
        const std::string name = text ? std::string(text, length) : std::string();
        lua_pop(L, 1);
        if (name != e->name) {
            // Several parts may show one sprite: wheel#1, wheel#2.
            const std::string spriteName = name.substr(0, name.find('#'));
            // The part gets the full name, the sprite is found by what stands before the '#':
            // "wheel#2" looks up "wheel", and a name without '#' is used whole. The fields below
            // are still written through e, so this call has to change the part in place.
            compo->setSpriteEntry(e->name, name, m_resources.getSprite(spriteName));
        }
    }
    if (field("x")) e->x = number();
    if (field("y")) e->y = number();
    if (field("scaleX")) e->scaleX = number();
    if (field("scaleY")) e->scaleY = number();
    if (field("flipX")) e->flipX = truth() ? -1.0f : 1.0f;
    if (field("flipY")) e->flipY = truth() ? -1.0f : 1.0f;
    if (field("angle")) e->angle = number();
    if (field("visible")) e->visible = truth();
    return 0;
}

// Audio.

void LuaResources::createAudioOutput(int channels, int bits, int rate) {
    m_resources.createAudioOutput(audio::AudioConfiguration(channels, bits, rate));
}

void LuaResources::createAudioInput(int channels, int bits, int rate) {
    m_resources.createAudioInput(audio::AudioConfiguration(channels, bits, rate));
}

int LuaResources::createAudio(lua::LuaState* s) {
    const std::string file = s->toString(1);
    const std::string id = s->toString(2);
    // Streaming is the default: a call with just the file and the id passes true.
    const bool stream = s->getTop() >= 3 ? s->toBoolean(3) : true;
    m_resources.createAudio(file, id, stream);
    return 0;
}

void LuaResources::createCompositeAudio(const std::string& id, const lua::LuaTable& ids) {
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    lua::LuaState* s = getState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    ids.push();
    for (int i = 1;; ++i) {
        // The list ends at the first entry that is neither text nor number, so a gap hides
        // whatever follows it.
        lua_rawgeti(L, -1, i);
        // A number counts: it reads as its text.
        if (!lua_isstring(L, -1)) break;
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // An id without a clip is passed over without a message, and the clips found keep their
        // order. Converting a number to text affects the copy on the stack, not the script's
        // table.
        if (audio::AudioClip* clip = m_resources.findAudioClip(std::string(text, length))) clips.emplace_back(clip);
        lua_pop(L, 1);
    }
    m_resources.createCompositeAudio(id, clips);
}

int LuaResources::releaseAudio(lua::LuaState* s) {
    m_resources.releaseAudio(s->toString(1));
    return 0;
}

int LuaResources::playAudio(lua::LuaState* s) {
    const std::string id = s->toString(1);
    const int top = s->getTop();
    // Left out, the last three arguments mean full volume, no loop and track 0, so
    // playAudio("hit") is a complete call.
    const float volume = top >= 2 ? s->toNumber(2) : 1.0f;
    const bool loop = top >= 3 ? s->toBoolean(3) : false;
    const int track = top >= 4 ? toInt(s, 4) : 0;
    // The script gets a handle for this one sound, which stopAudio and isAudioPlaying accept in
    // place of the id.
    s->pushLightUserData(soundHandle(m_resources.playAudio(id, volume, loop, track)));
    return 1;
}

int LuaResources::stopAudio(lua::LuaState* s) {
    // The argument's type chooses: a handle from playAudio goes by sound, a text by id. Others,
    // such as nil or a plain number, are ignored.
    if (s->isLightUserData(1)) m_resources.stopAudio(soundId(s->toLightUserData(1)));
    else if (s->getType(1) == LUA_TSTRING) m_resources.stopAudio(std::string(s->toString(1)));
    return 0;
}

int LuaResources::isAudioPlaying(lua::LuaState* s) {
    // Stays false for an argument that is neither a handle nor a text, so the script still gets
    // one boolean.
    bool playing = false;
    if (s->isLightUserData(1)) playing = m_resources.isAudioPlaying(soundId(s->toLightUserData(1)));
    else if (s->getType(1) == LUA_TSTRING) playing = m_resources.isAudioPlaying(std::string(s->toString(1)));
    s->pushBoolean(playing);
    return 1;
}

void LuaResources::setTrackVolume(float volume, int track) {
    // Without an output there is no track to set.
    if (audio::AudioOutput* out = m_resources.getAudioOutput()) out->setTrackVolume(volume, track);
}

float LuaResources::getTrackVolume(int track) {
    audio::AudioOutput* out = m_resources.getAudioOutput();
    // Without an output the answer is 0, which a script cannot tell from a silent track.
    return out ? out->getTrackVolume(track) : 0.0f;
}

bool LuaResources::openURL(const std::string& url) {
    // Calling an empty std::function would throw, so without a handler the script is simply told
    // false.
    return m_openUrl ? m_openUrl(url) : false;
}

void LuaResources::useLocale(const std::string& locale) {
    const auto& sets = m_resources.getTextGroupSets();
    // One set that knows the locale is enough; the others may lack it.
    const bool loaded = std::any_of(sets.begin(), sets.end(), [&](const auto& set) {
        return set.second && set.second->getTextGroups().count(locale) > 0;
    });
    // With no sets loaded the locale is accepted unchecked, so a script may choose it before
    // loading its texts. Once there are sets, an unknown locale changes nothing.
    if (!sets.empty() && !loaded) {
        lang::log::write("", __FILE__, "useLocale", __LINE__, lang::log::LEVEL_WARNING,
                         "useLocale: no texts of \"%s\" are loaded; the locale stays \"%s\"", locale.c_str(),
                         m_resources.getLocale().c_str());
        return;
    }
    m_resources.setLocale(locale);
}

}  // namespace game
