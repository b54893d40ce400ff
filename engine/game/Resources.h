#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioInput.h"
#include "engine/audio/AudioOutput.h"
#include "engine/game/Anchor.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/DrawnLayout.h"
#include "engine/game/IFont.h"
#include "engine/game/SheetLoader.h"
#include "engine/game/SpriteProvider.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/TextGroupSet.h"
#include "engine/gr/Color.h"
#include "engine/gr/Rect.h"
#include "engine/io/InputStream.h"
#include "engine/io/PathName.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace game {

class CompoSprite;
class Sprite;

// The game's named store of 2D assets and sounds outside scenes: sprite
// sheets, composite sets, fonts, text-group sets and audio clips, read from
// the bundle below one base path, with the audio output and input, the
// current font, the locale and a clip rectangle. Sprites and composites are
// found by name through one index in which the most recently loaded thing of
// a name wins; releasing it brings the earlier one back.
//
// Keys: sheets and composite sets take the file's base name with two
// extensions removed (sheets/menu.png.dat: menu), bitmap fonts and text-group
// sets with one (fonts/big.dat: big), system fonts and clips the caller's
// identifier. Main thread only.
class Resources : public lang::Object, public SpriteProvider {
public:
    struct SpriteEntry {
        enum Kind : int32_t { ANY = 0, SPRITE = 1, COMPO = 2 };
        int32_t kind;
        std::string owner;    // the key of the sheet or composite set
        lang::Object* item;   // held alive by its owner
        Sprite* getSprite() const;
        CompoSprite* getCompoSprite() const;
    };
    using SpriteIndex = std::map<std::string, std::vector<SpriteEntry>>;

    explicit Resources(gr::Context* context);
    ~Resources() override;

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    gr::Context* getContext() const { return m_context; }

    // Base path and assets. Creating without reload returns what the key
    // holds (but a sheet whose image was released is loaded again); loader
    // failures, a text-group set's included, leave the maps as they were.
    void setPath(const std::string& path);
    const io::PathName& getPath() const { return m_path; }
    SpriteSheet* createSpriteSheet(const std::string& file, bool reload, bool unused = true);
    void addSpriteSheet(const std::string& key, const lang::Ptr<SpriteSheet>& sheet);
    // Unindexes the sheet; imageOnly keeps it, without its image.
    void releaseSpriteSheet(const std::string& file, bool imageOnly);
    CompoSpriteSet* createCompoSpriteSet(const std::string& file, bool reload);
    void releaseCompoSpriteSet(const std::string& file);
    void captureSprite(const std::string& name);
    IFont* createBitmapFont(const std::string& file, bool reload);
    IFont* createSystemFont(const std::string& id, const std::string& fontName, int size, const gr::Color& color,
                            int style, bool reload);
    IFont* createSystemFontWithStroke(const std::string& id, const std::string& fontName, int size,
                                      const gr::Color& color, int style, int strokeWidth,
                                      const gr::Color& strokeColor, bool reload);
    // Erases the font keyed by name exactly, else the one keyed by its base
    // name (fonts/big.dat: big).
    void releaseFont(const std::string& name);
    void useFont(const std::string& name);
    // The current font (counted: it outlives a release or a reload of its
    // key), possibly null.
    IFont* getFont() const { return m_font.get(); }
    const std::string& getFontName() const { return m_fontName; }
    TextGroupSet* createTextGroupSet(const std::string& file, bool reload);
    void releaseTextGroupSet(const std::string& file);
    // Files that are not on disk (built in memory) go in under their key.
    void addTextGroupSet(const std::string& key, const lang::Ptr<TextGroupSet>& set) { m_textSets[key] = set; }
    TextGroupSet* findTextGroupSet(const std::string& key) const;
    // Loads language of the set (nothing without the set), then forgets its
    // other languages; a failed load keeps what was loaded.
    void loadLocale(const std::string& setKey, const std::string& language);
    void setLocale(const std::string& locale) { m_locale = locale; }
    const std::string& getLocale() const { return m_locale; }
    // The text of textKey in the current locale; textKey itself when no set
    // has setKey. A locale the set has not loaded throws.
    std::string getString(const std::string& setKey, const std::string& textKey);

    // Sprites, texts and drawing.
    Sprite* getSprite(const std::string& name) override;
    CompoSprite* getCompoSprite(const std::string& name);
    // Only the last entry of the name counts: null when it is not of kind.
    const SpriteEntry* findSpriteEntry(const std::string& name, int kind) const;
    SpriteSheet* findSpriteSheet(const std::string& key) const;
    SpriteSheet* findSpriteSheetBySprite(const std::string& spriteName) const;
    int getSpriteWidth(const std::string& name) const;
    int getSpriteHeight(const std::string& name) const;
    int getSpritePivotX(const std::string& name) const;
    int getSpritePivotY(const std::string& name) const;
    void drawSprite(const std::string& name, float x, float y, Anchor anchor);
    // A composite ignores the size.
    void drawSprite(const std::string& name, float x, float y, float width, float height, Anchor anchor);
    void drawString(const std::string& setKey, const std::string& textKey, float x, float y, Anchor anchor);
    int getStringWidth(const std::string& text, int start, int count);
    int getFontMaxAscending();
    int getFontMaxDescending();
    int getFontLeading();
    int getFontTracking();
    int getFontHeight();
    // While a layout is attached, every text and sprite drawn is noted in it
    // with its place on the screen (tests); null detaches it.
    void setDrawnLayout(DrawnLayout* layout) { m_drawnLayout = layout; }
    DrawnLayout* getDrawnLayout() const { return m_drawnLayout; }
    // Notes a box a caller drew from sprites (x, y, width, height in the
    // render state's units), when a layout is attached.
    void noteDrawnBox(const std::string& name, float x, float y, float width, float height);
    // Stored and written over the clip of the context's render state.
    void setClipRect(const gr::Rect& rect);
    const gr::Rect& getClipRect() const { return m_clipRect; }

    // Audio.
    // On the system's default device, or on devices from a factory (a loopback device a test renders).
    audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& configuration,
                                          const lang::Ptr<audio::AudioDeviceFactory>& devices = nullptr);
    audio::AudioInput* createAudioInput(const audio::AudioConfiguration& configuration);
    audio::AudioOutput* getAudioOutput() const { return m_output.get(); }
    audio::AudioInput* getAudioInput() const { return m_input.get(); }
    bool startAudioOutput();
    void stopAudioOutput();
    bool startAudioInput();
    void stopAudioInput();
    void setMasterVolume(float volume);
    float getMasterVolume() const;
    audio::AudioClip* createAudio(const std::string& file, const std::string& id, bool stream);
    audio::AudioClip* createAudio(const lang::Ptr<io::InputStream>& in, const std::string& id, bool stream);
    audio::AudioClip* createCompositeAudio(const std::string& id, const std::vector<lang::Ptr<audio::AudioClip>>& clips);
    audio::AudioClip* findAudioClip(const std::string& id) const;
    void releaseAudio(const std::string& id);
    int playAudio(const std::string& id, float volume, bool loop, int track);
    void stopAudio(const std::string& id);
    void stopAudio(int instance);
    void stopAllAudio();
    bool isAudioPlaying(const std::string& id) const;
    bool isAudioPlaying(int instance) const;

    // The maps, for the native callers and tests.
    const std::map<std::string, lang::Ptr<SpriteSheet>>& getSpriteSheets() const { return m_sheets; }
    const std::map<std::string, lang::Ptr<CompoSpriteSet>>& getCompoSpriteSets() const { return m_compoSets; }
    const std::map<std::string, lang::Ptr<IFont>>& getFonts() const { return m_fonts; }
    const std::map<std::string, lang::Ptr<TextGroupSet>>& getTextGroupSets() const { return m_textSets; }
    const std::map<std::string, lang::Ptr<audio::AudioClip>>& getAudioClips() const { return m_clips; }
    const SpriteIndex& getSpriteIndex() const { return m_index; }

    // sheets/menu.png.dat gives menu; fonts/big.dat gives big.
    static std::string twoExtensionKey(const std::string& file);
    static std::string oneExtensionKey(const std::string& file);
    // The loader for a sheet or composite file by its extension (".dat" or
    // ".json", exactly); any other throws lang::Exception.
    static SheetLoader& loaderFor(const std::string& file);
    // A clip of the stream: decoded while it plays, or into memory first.
    static lang::Ptr<audio::AudioClip> loadClip(const lang::Ptr<io::InputStream>& in, bool stream);

private:
    std::string fullPath(const std::string& file) const;
    void index(int32_t kind, const std::string& key, const std::string& name, lang::Object* item);
    void unindexSheet(const SpriteSheet* sheet);
    void unindexCompoSet(const CompoSpriteSet* set);
    IFont* requireFont(const char* message) const;
    void noteSprite(const std::string& name, const Sprite& sprite, float x, float y, float width, float height,
                    Anchor anchor);
    audio::AudioOutput& requireOutput(const char* message) const;
    void storeClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip);

    gr::Context* m_context;
    gr::Rect m_clipRect;
    lang::Ptr<audio::AudioOutput> m_output;
    lang::Ptr<audio::AudioInput> m_input;
    lang::Ptr<IFont> m_font;
    std::string m_fontName;
    io::PathName m_path;
    std::string m_locale;
    std::map<std::string, lang::Ptr<TextGroupSet>> m_textSets;
    std::map<std::string, lang::Ptr<SpriteSheet>> m_sheets;
    // Keys of sheets kept after an image-only release (unindexed, no image).
    std::set<std::string> m_imageReleased;
    std::map<std::string, lang::Ptr<CompoSpriteSet>> m_compoSets;
    std::map<std::string, lang::Ptr<IFont>> m_fonts;
    std::map<std::string, lang::Ptr<audio::AudioClip>> m_clips;
    SpriteIndex m_index;
    DrawnLayout* m_drawnLayout = nullptr;
};

}  // namespace game
