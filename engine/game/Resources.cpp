/*
 * Keeps the game's named assets and offers drawing, text and audio calls that take names instead
 * of objects. Files are resolved under the path from setPath and stored under a key cut from the
 * file name, and a create call returns the held asset unless a reload is asked for. Sprites and
 * composites are also listed by name in m_index, whose entries are bare pointers into the sheets
 * and sets, so entries must leave the index before their owner is dropped. Text calls need a font
 * chosen with useFont, and playing needs an audio output created first. While m_drawnLayout is
 * set, boxes, strings and plain sprites are also recorded there with their place on the screen.
 */
#include "engine/game/Resources.h"

#include <algorithm>

#include "engine/audio/AudioFileFormat.h"
#include "engine/audio/CompositeAudioClip.h"
#include "engine/game/BitmapFont.h"
#include "engine/game/CompoSprite.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/Sprite.h"
#include "engine/game/SystemFont.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/io/BundleInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace game {

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix. Letter case counts.
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

// item is a plain object pointer, and kind alone says what it may be cast to. Both getters rely on
// index() being called with a kind that matches the object.
Sprite* Resources::SpriteEntry::getSprite() const {
    return kind == SPRITE ? static_cast<Sprite*>(item) : nullptr;
}

CompoSprite* Resources::SpriteEntry::getCompoSprite() const {
    return kind == COMPO ? static_cast<CompoSprite*>(item) : nullptr;
}

Resources::Resources(gr::Context* context)
    : m_context(context), m_clipRect(-10000, -10000, 10000, 10000), m_locale("en_EN") {}

// The index goes first, since its entries point into the sheets and sets. m_font is a second
// reference to a font, so it is dropped before the map. Composite sets, which were loaded against
// m_sheets, go before the sheets.
Resources::~Resources() {
    m_index.clear();
    m_clips.clear();
    m_font = nullptr;
    m_fonts.clear();
    m_compoSets.clear();
    m_sheets.clear();
    m_imageReleased.clear();
    m_textSets.clear();
    m_locale.clear();
    m_fontName.clear();
    m_input = nullptr;
    m_output = nullptr;
}

// Strips the folder and two extensions: "gfx/hero.sheet.json" becomes "hero.sheet", then "hero".
// Sheets and composite sets use this key, in separate maps, so one name can serve in both.
std::string Resources::twoExtensionKey(const std::string& file) {
    return io::PathName(io::PathName(file).getBaseName()).getBaseName();
}

// Strips the folder and a single extension, so "ui.text.json" keeps the key "ui.text". Bitmap
// fonts and text sets use it here, and ResourceScope uses it for its sheets.
std::string Resources::oneExtensionKey(const std::string& file) {
    return io::PathName(file).getBaseName();
}

// The two loaders are created on the first call and shared by all later ones, ResourceScope's
// included. The choice rests on the file's ending alone, in lower case; other endings throw.
SheetLoader& Resources::loaderFor(const std::string& file) {
    static lang::Ptr<SheetLoader> dat = new SheetLoaderDAT();
    static lang::Ptr<SheetLoader> json = new SheetLoaderJSON();
    if (endsWith(file, ".dat")) return *dat;
    if (endsWith(file, ".json")) return *json;
    throw lang::Exception(lang::Format("No sheet loader for the file type of {0}", file));
}

// With no path set the file name stands by itself; otherwise it is joined under m_path.
std::string Resources::fullPath(const std::string& file) const {
    if (std::string(m_path.getFullPath()).empty()) return io::PathName(file).toString();
    return io::PathName(m_path, io::PathName(file)).toString();
}

// Affects later loads only. The path is not part of the keys, so after a change a held asset of
// the same key is still returned until it is reloaded or released.
void Resources::setPath(const std::string& path) {
    m_path = io::PathName(path);
}

// The sprite index.

void Resources::index(int32_t kind, const std::string& key, const std::string& name, lang::Object* item) {
    // Entries of one name form a stack with the newest at the back, and lookups take the back one.
    // key names the owning sheet or set.
    m_index[name].push_back(SpriteEntry{kind, key, item});
}

// Must run while the sheet is alive, since it walks the sheet's own sprites. Entries are matched
// by pointer, so those of other sheets under the same name stay. If "hero" came from sheet A and
// then B, removing B makes A's sprite the current one again.
void Resources::unindexSheet(const SpriteSheet* sheet) {
    if (!sheet) return;
    for (const auto& sprite : sheet->getSprites()) {
        auto it = m_index.find(sprite.first);
        // A name whose entries are all gone keeps an empty list in the map, which findSpriteEntry
        // treats as unknown.
        if (it == m_index.end()) continue;
        std::vector<SpriteEntry>& entries = it->second;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const SpriteEntry& e) {
                                         return e.kind == SpriteEntry::SPRITE && e.item == sprite.second;
                                     }),
                      entries.end());
    }
}

// The counterpart of unindexSheet for composites; the kind test keeps plain sprites of the same
// name in place.
void Resources::unindexCompoSet(const CompoSpriteSet* set) {
    if (!set) return;
    for (const auto& compo : set->getCompoSprites()) {
        auto it = m_index.find(compo.first);
        if (it == m_index.end()) continue;
        std::vector<SpriteEntry>& entries = it->second;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const SpriteEntry& e) {
                                         return e.kind == SpriteEntry::COMPO && e.item == compo.second.get();
                                     }),
                      entries.end());
    }
}

// Looks only at the newest entry. If a composite "hero" was added after a sprite "hero", asking
// for a SPRITE gives null even though the older entry is still listed. The pointer leads into a
// vector, so use it before the index changes again.
const Resources::SpriteEntry* Resources::findSpriteEntry(const std::string& name, int kind) const {
    auto it = m_index.find(name);
    if (it == m_index.end() || it->second.empty()) return nullptr;
    const SpriteEntry& last = it->second.back();
    return kind == SpriteEntry::ANY || kind == last.kind ? &last : nullptr;
}

Sprite* Resources::getSprite(const std::string& name) {
    const SpriteEntry* e = findSpriteEntry(name, SpriteEntry::SPRITE);
    return e ? e->getSprite() : nullptr;
}

CompoSprite* Resources::getCompoSprite(const std::string& name) {
    const SpriteEntry* e = findSpriteEntry(name, SpriteEntry::COMPO);
    return e ? e->getCompoSprite() : nullptr;
}

SpriteSheet* Resources::findSpriteSheet(const std::string& key) const {
    auto it = m_sheets.find(key);
    return it == m_sheets.end() ? nullptr : it->second.get();
}

// The entry stores its owner's key, not the sheet, so a second lookup is needed. The result is
// null when the newest entry of that name is a composite.
SpriteSheet* Resources::findSpriteSheetBySprite(const std::string& spriteName) const {
    const SpriteEntry* e = findSpriteEntry(spriteName, SpriteEntry::SPRITE);
    return e ? findSpriteSheet(e->owner) : nullptr;
}

namespace {

// Lets the four size and pivot getters below share one dispatch: the function matching the entry's
// kind runs, and an unknown name measures 0.
template <class SpriteGet, class CompoGet>
int measureEntry(const Resources::SpriteEntry* e, SpriteGet sprite, CompoGet compo) {
    if (!e) return 0;
    if (Sprite* s = e->getSprite()) return sprite(*s);
    if (CompoSprite* c = e->getCompoSprite()) return compo(*c);
    return 0;
}

}  // namespace

int Resources::getSpriteWidth(const std::string& name) const {
    return measureEntry(
        findSpriteEntry(name, SpriteEntry::ANY), [](const Sprite& s) { return s.getWidth(); },
        [](const CompoSprite& c) { return c.getWidth(); });
}

int Resources::getSpriteHeight(const std::string& name) const {
    return measureEntry(
        findSpriteEntry(name, SpriteEntry::ANY), [](const Sprite& s) { return s.getHeight(); },
        [](const CompoSprite& c) { return c.getHeight(); });
}

int Resources::getSpritePivotX(const std::string& name) const {
    return measureEntry(
        findSpriteEntry(name, SpriteEntry::ANY), [](const Sprite& s) { return s.getPivotX(); },
        [](const CompoSprite& c) { return c.getPivotX(); });
}

int Resources::getSpritePivotY(const std::string& name) const {
    return measureEntry(
        findSpriteEntry(name, SpriteEntry::ANY), [](const Sprite& s) { return s.getPivotY(); },
        [](const CompoSprite& c) { return c.getPivotY(); });
}

// Sheets and composite sets.

SpriteSheet* Resources::createSpriteSheet(const std::string& file, bool reload, bool) {
    // The key comes from the file as given, while the loader gets the full path. The last
    // parameter is not used.
    const std::string key = twoExtensionKey(file);
    // A sheet whose image was released is loaded again, as on reload.
    if (!reload && !m_imageReleased.count(key)) {
        if (SpriteSheet* held = findSpriteSheet(key)) return held;
    }
    // Loading comes before any change to the maps, so when it throws, a sheet held under the key
    // stays in use.
    lang::Ptr<SpriteSheet> sheet = loaderFor(file).loadSheet(m_context, fullPath(file));
    if (!sheet) throw lang::Exception(lang::Format("Could not load sprite sheet {0}", file));
    addSpriteSheet(key, sheet);
    return sheet.get();
}

void Resources::addSpriteSheet(const std::string& key, const lang::Ptr<SpriteSheet>& sheet) {
    // The old sheet stays alive until it is out of the index and the map.
    lang::Ptr<SpriteSheet> old;
    auto it = m_sheets.find(key);
    if (it != m_sheets.end()) {
        old = it->second;
        // The old entries go before the new ones come in. Since removal matches by pointer, the
        // other order would strip the fresh entries when the same sheet is added again.
        unindexSheet(old.get());
    }
    if (sheet)
        for (const auto& sprite : sheet->getSprites()) index(SpriteEntry::SPRITE, key, sprite.first, sprite.second);
    // A null sheet is stored as null; findSpriteSheet then answers null, and createSpriteSheet
    // loads the file again.
    m_sheets[key] = sheet;
    // Clears the mark of a released image, so the next createSpriteSheet returns this sheet
    // without loading.
    m_imageReleased.erase(key);
}

// Takes the sheet's sprites out of the index in both modes, so they can no longer be found by
// name. With imageOnly the sheet itself stays in m_sheets and is marked, which makes the next
// createSpriteSheet load it anew.
void Resources::releaseSpriteSheet(const std::string& file, bool imageOnly) {
    const std::string key = twoExtensionKey(file);
    auto it = m_sheets.find(key);
    if (it == m_sheets.end()) return;
    // This extra reference keeps the sheet alive past the erase below.
    lang::Ptr<SpriteSheet> sheet = it->second;
    unindexSheet(sheet.get());
    if (imageOnly) {
        if (sheet) sheet->releaseImage();
        m_imageReleased.insert(key);
    } else {
        m_sheets.erase(it);
        m_imageReleased.erase(key);
    }
}

CompoSpriteSet* Resources::createCompoSpriteSet(const std::string& file, bool reload) {
    const std::string key = twoExtensionKey(file);
    auto held = m_compoSets.find(key);
    if (!reload && held != m_compoSets.end()) return held->second.get();
    // The loader is handed the sheets held at this moment, so what they contain depends on the
    // calls made before.
    lang::Ptr<CompoSpriteSet> set = loaderFor(file).loadCompoSpriteSet(fullPath(file), m_sheets);
    // A missing or empty result changes nothing: the set held before stays indexed and is what the
    // caller gets back.
    if (set && !set->getCompoSprites().empty()) {
        // Holds the replaced set until the function ends, so its composites outlive their index
        // entries.
        lang::Ptr<CompoSpriteSet> old;
        auto it = m_compoSets.find(key);
        if (it != m_compoSets.end()) {
            old = it->second;
            unindexCompoSet(old.get());
        }
        for (const auto& compo : set->getCompoSprites())
            index(SpriteEntry::COMPO, key, compo.first, compo.second.get());
        m_compoSets[key] = set;
    }
    // Looked up afresh because the map may now hold the new set, the earlier one or none, which
    // gives null.
    auto now = m_compoSets.find(key);
    return now == m_compoSets.end() ? nullptr : now->second.get();
}

void Resources::releaseCompoSpriteSet(const std::string& file) {
    auto it = m_compoSets.find(twoExtensionKey(file));
    if (it == m_compoSets.end()) return;
    // Keeps the set alive while its entries are removed and until it has left the map.
    lang::Ptr<CompoSpriteSet> set = it->second;
    unindexCompoSet(set.get());
    m_compoSets.erase(it);
}

void Resources::captureSprite(const std::string& name) {
    if (!m_context) throw lang::Exception(lang::Format("No graphics context to capture sprite {0}", name));
    // The name is looked up as a sheet key, not a sprite name. A sheet held under it gets the new
    // capture in its image and keeps its sprites.
    if (SpriteSheet* sheet = findSpriteSheet(name)) {
        lang::Ptr<gr::Image> image = sheet->getImage();
        const bool hadImage = image != nullptr;
        m_context->captureScreen(image);
        // Only a sheet that had no image needs to be given the one the capture produced.
        if (!hadImage) sheet->setImage(image);
        return;
    }
    lang::Ptr<gr::Image> image;
    m_context->captureScreen(image);
    if (!image) throw lang::Exception(lang::Format("Could not capture the screen for sprite {0}", name));
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(image);
    // The single sprite covers the whole image with its pivot at 0, 0.
    sheet->addSprite(name, 0, 0, image->getWidth(), image->getHeight(), 0, 0, image->isScreenCapture() ? 3 : 0);
    // Sheet key and sprite name are the same, so the next capture of this name takes the branch
    // above and reuses the sheet.
    addSpriteSheet(name, sheet);
}

// Fonts and texts.

IFont* Resources::createBitmapFont(const std::string& file, bool reload) {
    const std::string key = oneExtensionKey(file);
    auto held = m_fonts.find(key);
    if (!reload && held != m_fonts.end()) return held->second.get();
    // The font is built before the map is touched, so if construction throws, the held font stays.
    // On a reload m_font still refers to the old font until useFont is called again.
    lang::Ptr<IFont> font = new BitmapFont(m_context, fullPath(file));
    m_fonts[key] = font;
    return font.get();
}

// A stroked font with a stroke width of 0; the caching by id happens in the call it forwards to.
IFont* Resources::createSystemFont(const std::string& id, const std::string& fontName, int size,
                                   const gr::Color& color, int style, bool reload) {
    return createSystemFontWithStroke(id, fontName, size, color, style, 0, gr::Color(0, 0, 0, 1), reload);
}

// The id is used as the key unchanged and shares m_fonts with bitmap fonts. An id "big" therefore
// meets the font of "fonts/big.dat", and without reload whichever is held is returned, whatever
// the other arguments say.
IFont* Resources::createSystemFontWithStroke(const std::string& id, const std::string& fontName, int size,
                                             const gr::Color& color, int style, int strokeWidth,
                                             const gr::Color& strokeColor, bool reload) {
    auto held = m_fonts.find(id);
    if (!reload && held != m_fonts.end()) return held->second.get();
    lang::Ptr<IFont> font = new SystemFont(m_context, fontName, size, color, style, strokeWidth, strokeColor);
    m_fonts[id] = font;
    return font.get();
}

// A font chosen with useFont is held by m_font as well, so text drawing goes on with it after its
// release here.
void Resources::releaseFont(const std::string& name) {
    // A key of exactly that text first (a system font's identifier may hold
    // a dot), else the file's base name (fonts/big.dat: big).
    if (m_fonts.erase(name)) return;
    m_fonts.erase(oneExtensionKey(name));
}

// Takes the key, such as "big", and not the file path. An unknown name leaves the current font as
// it is.
void Resources::useFont(const std::string& name) {
    auto it = m_fonts.find(name);
    if (it == m_fonts.end()) return;
    m_font = it->second;
    m_fontName = name;
}

TextGroupSet* Resources::createTextGroupSet(const std::string& file, bool reload) {
    const std::string key = oneExtensionKey(file);
    auto held = m_textSets.find(key);
    if (!reload && held != m_textSets.end()) return held->second.get();
    lang::Ptr<TextGroupSet> set = new TextGroupSet(fullPath(file));
    // Stored only once its language list is read: a file that fails leaves
    // the set held before (or none) in place.
    set->readLanguages();
    m_textSets[key] = set;
    return set.get();
}

void Resources::releaseTextGroupSet(const std::string& file) {
    m_textSets.erase(oneExtensionKey(file));
}

TextGroupSet* Resources::findTextGroupSet(const std::string& key) const {
    auto it = m_textSets.find(key);
    return it == m_textSets.end() ? nullptr : it->second.get();
}

// Loads texts but does not change m_locale, which is what getString reads. The two must name the
// same language for the loaded texts to be found.
void Resources::loadLocale(const std::string& setKey, const std::string& language) {
    TextGroupSet* set = findTextGroupSet(setKey);
    if (!set) return;
    // The new language first: when it cannot be read, the languages loaded
    // before stay, and getString goes on answering.
    set->loadLanguage(language);
    // ALL asks for every language, so nothing is released afterwards.
    if (language == TextGroupSet::ALL) return;
    // The names are gathered first because releasing a language while walking the groups could
    // disturb the walk.
    std::vector<std::string> others;
    for (const auto& group : set->getTextGroups())
        if (group.first != language) others.push_back(group.first);
    for (const std::string& other : others) set->releaseLanguage(other);
}

// Falls back to the key itself when the set or the group for m_locale is missing, so callers have
// something to show.
std::string Resources::getString(const std::string& setKey, const std::string& textKey) {
    TextGroupSet* set = findTextGroupSet(setKey);
    if (!set) return textKey;
    lang::Ptr<TextGroup> group = set->getTextGroup(m_locale);
    return group ? group->getText(textKey) : textKey;
}

// The shared guard of the font calls: each passes its own message, so the exception tells which
// operation lacked a font.
IFont* Resources::requireFont(const char* message) const {
    if (!m_font) throw lang::Exception(lang::Format(message));
    return m_font.get();
}

namespace {

// A rectangle of the render state's units as the drawing puts it on the
// screen: turned about the pivot, moved, scaled; its bounding box.
DrawnItem placed(gr::Context* context, DrawnItem item) {
    // Without a context there is no render state to apply, and the item keeps its own units.
    if (!context) return item;
    const gr::Context::RenderState& s = context->getRenderState();
    // The edges are copied out first because the loop overwrites item.
    const float us[2] = {item.left, item.right}, vs[2] = {item.top, item.bottom};
    bool first = true;
    for (float u : us) {
        for (float v : vs) {
            // The offset from the pivot is turned by the matrix, moved, then scaled. With no turn,
            // pivot 0, x 10 and scale 2, u 5 lands at 2 * (10 + 5) = 30. All four corners are
            // needed: a quarter turn of a 4 by 2 box at the origin can span -2 to 0 across and 0
            // to 4 down.
            const float du = u - s.pivotX, dv = v - s.pivotY;
            const float px = s.scaleX * (s.x + s.pivotX + s.m00 * du + s.m10 * dv);
            const float py = s.scaleY * (s.y + s.pivotY + s.m01 * du + s.m11 * dv);
            // The first corner replaces the unplaced edges; otherwise the minimum and maximum
            // would mix in values from before the transform.
            if (first) {
                item.left = item.right = px;
                item.top = item.bottom = py;
                first = false;
            }
            item.left = std::min(item.left, px);
            item.right = std::max(item.right, px);
            item.top = std::min(item.top, py);
            item.bottom = std::max(item.bottom, py);
        }
    }
    return item;
}

}  // namespace

// Records a box and draws nothing; without a layout to fill it does nothing.
void Resources::noteDrawnBox(const std::string& name, float x, float y, float width, float height) {
    if (!m_drawnLayout) return;
    DrawnItem item;
    item.kind = DrawnItem::BOX;
    item.name = name;
    item.left = x;
    item.top = y;
    item.right = x + width;
    item.bottom = y + height;
    m_drawnLayout->items.push_back(placed(m_context, item));
}

void Resources::drawString(const std::string& setKey, const std::string& textKey, float x, float y, Anchor anchor) {
    // Checked before the text is fetched, so a missing font throws even for an empty string.
    IFont* font = requireFont("No font is set while trying to draw string");
    const std::string text = getString(setKey, textKey);
    if (m_drawnLayout && !text.empty()) {
        // The line box the font puts the text in, anchored as the bitmap font anchors it.
        const float width = float(font->getStringWidth(text, 0, IFont::WHOLE_TEXT));
        const float ascent = float(font->getMaxAscending()), descent = float(font->getMaxDescending());
        DrawnItem item;
        item.name = textKey;
        item.text = text;
        // The half width is cut to a whole number: a centred text 25 wide starts at x - 12.
        item.left = anchor.horizontal == Anchor::RIGHT     ? x - width
                    : anchor.horizontal == Anchor::HCENTER ? x - float(int(width) >> 1)
                                                           : x;
        item.right = item.left + width;
        // y is the baseline unless the anchor says otherwise. With ascent 20 and descent 5, TOP
        // puts the baseline at y + 20, BOTTOM at y - 5, and VCENTER at y + 20 - 12 = y + 8, so the
        // box runs from y - 12 to y + 13.
        float baseline = y;
        if (anchor.vertical == Anchor::BOTTOM) baseline = y - descent;
        if (anchor.vertical == Anchor::VCENTER) baseline = y + float(int(ascent) - ((int(ascent) + int(descent)) >> 1));
        if (anchor.vertical == Anchor::TOP) baseline = y + ascent;
        item.top = baseline - ascent;
        item.bottom = baseline + descent;
        m_drawnLayout->items.push_back(placed(m_context, item));
    }
    // The font gets the original position and anchor; the box worked out above serves the record
    // only.
    font->drawString(m_context, text, x, y, anchor);
}

// Like the queries below, it answers for the font last set by useFont and throws lang::Exception
// when there is none.
int Resources::getStringWidth(const std::string& text, int start, int count) {
    return requireFont("No font is set while trying to get string width")->getStringWidth(text, start, count);
}

int Resources::getFontMaxAscending() {
    return requireFont("No font is set while trying to get font max ascending")->getMaxAscending();
}

int Resources::getFontMaxDescending() {
    return requireFont("No font is set while trying to get font max descending")->getMaxDescending();
}

int Resources::getFontLeading() {
    return requireFont("No font is set while trying to get font leading")->getLeading();
}

int Resources::getFontTracking() {
    return requireFont("No font is set while trying to get font tracking")->getTracking();
}

// Ascent plus descent, without the leading: 20 and 5 give 25.
int Resources::getFontHeight() {
    IFont* font = requireFont("No font is set while trying to get font height!");
    return font->getMaxAscending() + font->getMaxDescending();
}

// Drawing.

void Resources::drawSprite(const std::string& name, float x, float y, Anchor anchor) {
    // The newest entry of the name decides between sprite and composite; an unknown name draws
    // nothing. Only the plain sprite is noted in the layout here.
    const SpriteEntry* e = findSpriteEntry(name, SpriteEntry::ANY);
    if (!e) return;
    if (Sprite* s = e->getSprite()) {
        noteSprite(name, *s, x, y, float(s->getWidth()), float(s->getHeight()), anchor);
        s->draw(m_context, x, y, anchor);
    } else if (CompoSprite* c = e->getCompoSprite()) c->draw(m_context, x, y, anchor);
}

void Resources::drawSprite(const std::string& name, float x, float y, float width, float height, Anchor anchor) {
    const SpriteEntry* e = findSpriteEntry(name, SpriteEntry::ANY);
    if (!e) return;
    // width and height apply to plain sprites only; a composite is drawn at its own size.
    if (Sprite* s = e->getSprite()) {
        noteSprite(name, *s, x, y, width, height, anchor);
        s->drawScaled(m_context, x, y, width, height, anchor);
    } else if (CompoSprite* c = e->getCompoSprite()) c->draw(m_context, x, y, anchor);
}

void Resources::noteSprite(const std::string& name, const Sprite& sprite, float x, float y, float width, float height,
                           Anchor anchor) {
    if (!m_drawnLayout) return;
    DrawnItem item;
    item.kind = DrawnItem::SPRITE;
    item.name = name;
    // The anchor offset comes from the sprite's own size, and the width and height passed only set
    // the far edges. With an offset of 50 and a width of 200 the item runs from x - 50 to x + 150
    // before placing.
    item.left = x - float(anchorOffsetX(anchor, sprite.getWidth(), sprite.getPivotX()));
    item.top = y - float(anchorOffsetY(anchor, sprite.getHeight(), sprite.getPivotY()));
    item.right = item.left + width;
    item.bottom = item.top + height;
    m_drawnLayout->items.push_back(placed(m_context, item));
}

// The rectangle is remembered even without a context, but reaches the render state only when there
// is one.
void Resources::setClipRect(const gr::Rect& rect) {
    m_clipRect = rect;
    if (m_context) m_context->getRenderState().clip = rect;
}

// Audio.

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& configuration,
                                                 const lang::Ptr<audio::AudioDeviceFactory>& devices) {
    // Lets go of the old output before building the new one, so this object never holds two. If
    // construction throws, no output is left. Pointers returned by an earlier call should not be
    // used after this.
    m_output = nullptr;
    m_output = new audio::AudioOutput(configuration, devices);
    return m_output.get();
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& configuration) {
    m_input = nullptr;
    m_input = new audio::AudioInput(configuration);
    return m_input.get();
}

// Used by the calls that cannot do their work without an output. stopAudioOutput, the volume calls
// and isAudioPlaying check m_output themselves and do not throw.
audio::AudioOutput& Resources::requireOutput(const char* message) const {
    if (!m_output) throw lang::Exception(lang::Format(message));
    return *m_output;
}

bool Resources::startAudioOutput() {
    return requireOutput("Trying to start audio output but no audio output has been created").startOutput();
}

void Resources::stopAudioOutput() {
    if (m_output) m_output->stopOutput();
}

bool Resources::startAudioInput() {
    if (!m_input) throw lang::Exception(lang::Format("Trying to start audio input but no audio input has been created"));
    return m_input->startInput();
}

void Resources::stopAudioInput() {
    if (m_input) m_input->stopInput();
}

// Without an output the value is dropped, not kept for later, so set the volume after
// createAudioOutput.
void Resources::setMasterVolume(float volume) {
    if (m_output) m_output->setMasterVolume(volume);
}

float Resources::getMasterVolume() const {
    return m_output ? m_output->getMasterVolume() : 0.0f;
}

// Touches no member, which is why ResourceScope can call it too. The format is detected from the
// content, not the file name. With stream the clip is built on the open input; otherwise it is
// decoded to memory before returning.
lang::Ptr<audio::AudioClip> Resources::loadClip(const lang::Ptr<io::InputStream>& in, bool stream) {
    const int format = audio::detectAudioFormat(*in);
    if (stream) return new audio::AudioClip(in, format);
    return audio::AudioClip::decodeToMemory(in, format);
}

void Resources::storeClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip) {
    auto it = m_clips.find(id);
    // Stops the clip about to be replaced, since its id will name another one and could no longer
    // be used to stop it.
    if (it != m_clips.end() && m_output) m_output->stop(it->second.get());
    m_clips[id] = clip;
}

audio::AudioClip* Resources::createAudio(const std::string& file, const std::string& id, bool stream) {
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(fullPath(file));
    return createAudio(in, id, stream);
}

audio::AudioClip* Resources::createAudio(const lang::Ptr<io::InputStream>& in, const std::string& id, bool stream) {
    // Loading comes first, so a stream that fails to load leaves the clip held under the id in
    // place and playing.
    lang::Ptr<audio::AudioClip> clip = loadClip(in, stream);
    storeClip(id, clip);
    return clip.get();
}

// The parts are passed as clips, not ids, so they need not be stored here. The composite is filed
// under its id like any other clip.
audio::AudioClip* Resources::createCompositeAudio(const std::string& id,
                                                  const std::vector<lang::Ptr<audio::AudioClip>>& clips) {
    lang::Ptr<audio::AudioClip> clip = new audio::CompositeAudioClip(clips);
    storeClip(id, clip);
    return clip.get();
}

audio::AudioClip* Resources::findAudioClip(const std::string& id) const {
    auto it = m_clips.find(id);
    return it == m_clips.end() ? nullptr : it->second.get();
}

void Resources::releaseAudio(const std::string& id) {
    auto it = m_clips.find(id);
    if (it == m_clips.end()) return;
    // Stopped while the map still holds the clip; after the erase the id no longer leads to it.
    if (m_output) m_output->stop(it->second.get());
    m_clips.erase(it);
}

// Returns what the output gives for the started sound, or -1 for an unknown id. A missing output
// throws even then, because it is checked first.
int Resources::playAudio(const std::string& id, float volume, bool loop, int track) {
    audio::AudioOutput& output = requireOutput("Trying to play audio clip but no audio output has been created");
    auto it = m_clips.find(id);
    if (it == m_clips.end()) return -1;
    return output.play(it->second, volume, loop, track);
}

// An unknown id is ignored, but a missing output throws whether or not the id is known.
void Resources::stopAudio(const std::string& id) {
    audio::AudioOutput& output = requireOutput("Trying to stop audio clip but no audio output has been created");
    if (audio::AudioClip* clip = findAudioClip(id)) output.stop(clip);
}

// Takes an instance number rather than a clip id, so it does not consult m_clips.
void Resources::stopAudio(int instance) {
    requireOutput("Trying to stop audio clip but no audio output has been created").stop(instance);
}

void Resources::stopAllAudio() {
    requireOutput("Trying to stop all audio clips but no audio output has been created").stopAll();
}

// Can be asked at any time: without an output, or for an id not held, the answer is false.
bool Resources::isAudioPlaying(const std::string& id) const {
    if (!m_output) return false;
    audio::AudioClip* clip = findAudioClip(id);
    return clip && m_output->isPlaying(clip);
}

bool Resources::isAudioPlaying(int instance) const {
    return m_output && m_output->isPlaying(instance);
}

}  // namespace game
