#pragma once

#include <functional>
#include <string>

#include "engine/game/Resources.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"

namespace gr {
class Context;
}

namespace game {

// The resources as the scripts see them: the global "res", a table of 52
// functions over one game::Resources. Scripts call them with a dot
// (res.playAudio("boom")); arguments are typed by position, and a wrong type
// raises the binding's error before anything runs. Colours come as alpha,
// red, green, blue (0 to 255); anchors as words of game::Anchor in either
// order; a played sound is a light userdata holding its instance id (-1
// when nothing played).
class LuaResources : public lua::LuaObject {
public:
    // Hands a URL to the system; answers whether it was taken.
    using UrlOpener = std::function<bool(const std::string& url)>;

    LuaResources(lua::LuaState* state, gr::Context* context);
    ~LuaResources() override;

    Resources& getResources() { return m_resources; }
    float getMasterVolume() const { return m_resources.getMasterVolume(); }
    // What "openURL" calls; without one it answers false.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // "ARGB" of four script numbers, each truncated, packed without clamping.
    static gr::Color colorOf(float alpha, float red, float green, float blue);

private:
    // Functions that read the stack themselves.
    int createSpriteSheet(lua::LuaState* s);
    int createCompoSpriteSet(lua::LuaState* s);
    int createBitmapFont(lua::LuaState* s);
    int createSystemFont(lua::LuaState* s);
    int createSystemFontWithStroke(lua::LuaState* s);
    int createTextGroupSet(lua::LuaState* s);
    int createAudio(lua::LuaState* s);
    int releaseSpriteSheet(lua::LuaState* s);
    int releaseAudio(lua::LuaState* s);
    int drawSprite(lua::LuaState* s);
    int drawString(lua::LuaState* s);
    int getClipRect(lua::LuaState* s);
    int playAudio(lua::LuaState* s);
    int stopAudio(lua::LuaState* s);
    int isAudioPlaying(lua::LuaState* s);
    int getSpriteBounds(lua::LuaState* s);
    int getSpritePivot(lua::LuaState* s);
    int getCompoSpriteBounds(lua::LuaState* s);
    int getCompoSpriteData(lua::LuaState* s);
    int getCompoSpriteEntry(lua::LuaState* s);
    int setCompoSpriteEntry(lua::LuaState* s);

    // Typed functions.
    void setPath(const std::string& path) { m_resources.setPath(path); }
    void captureSprite(const std::string& name) { m_resources.captureSprite(name); }
    void releaseCompoSpriteSet(const std::string& file) { m_resources.releaseCompoSpriteSet(file); }
    void releaseFont(const std::string& name) { m_resources.releaseFont(name); }
    void releaseTextGroupSet(const std::string& file) { m_resources.releaseTextGroupSet(file); }
    // Refused (logged, the locale stays) while text groups exist and none has
    // texts of that language loaded: every text drawn would fail.
    void useLocale(const std::string& locale);
    void useFont(const std::string& name) { m_resources.useFont(name); }
    void loadLocale(const std::string& set, const std::string& language) { m_resources.loadLocale(set, language); }
    void createCompositeAudio(const std::string& id, const lua::LuaTable& ids);
    void createAudioOutput(int channels, int bits, int rate);
    void createAudioInput(int channels, int bits, int rate);
    void setClipRect(float x, float y, float width, float height);
    void setTrackVolume(float volume, int track);
    void setMasterVolume(float volume) { m_resources.setMasterVolume(volume); }
    void stopAllAudio() { m_resources.stopAllAudio(); }
    void stopAudioOutput() { m_resources.stopAudioOutput(); }
    void startAudioInput() { m_resources.startAudioInput(); }
    void stopAudioInput() { m_resources.stopAudioInput(); }
    bool startAudioOutput() { return m_resources.startAudioOutput(); }
    bool openURL(const std::string& url);
    int getFontMaxAscending() { return m_resources.getFontMaxAscending(); }
    int getFontMaxDescending() { return m_resources.getFontMaxDescending(); }
    int getFontLeading() { return m_resources.getFontLeading(); }
    int getFontTracking() { return m_resources.getFontTracking(); }
    int getFontHeight() { return m_resources.getFontHeight(); }
    int getStringWidth(const std::string& text) { return m_resources.getStringWidth(text, 0, IFont::WHOLE_TEXT); }
    float getTrackVolume(int track);
    std::string getLocale() { return m_resources.getLocale(); }
    std::string getString(const std::string& set, const std::string& key) { return m_resources.getString(set, key); }
    lua::LuaTable getAvailableSystemFonts();

    // The composite named by argument 1, or null after logging what.
    CompoSprite* compoFor(lua::LuaState* s, const char* what);
    // The part argument 2 selects (an index from 0 or a name), or null.
    static CompoSprite::Entry* partOf(lua::LuaState* s, CompoSprite& compo);

    Resources m_resources;
    UrlOpener m_openUrl;
};

}  // namespace game
