/*
 * Loads the assets and systems that one scene component's data lists and answers lookups for them
 * by name. deserialize keeps the data and hands each section present to its own loader. The
 * loaders fill one map per asset kind, while systems go to the Host and are not held here. In the
 * asset maps the first holder of a key wins and a later one is skipped with a warning.
 * getOrCreateSystem also writes into the kept data, so serialize returns the systems it added
 * along with what was read.
 */
#include "engine/game/ResourceScope.h"

#include <algorithm>
#include <cmath>

#include "engine/game/BitmapFont.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/Resources.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SheetLoader.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/SystemComponent.h"
#include "engine/game/SystemFont.h"
#include "engine/io/BundleInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace game {

// A constant initialiser, so the null is in place before the registration below runs during
// dynamic initialisation. getTypeName returns whatever this pointer holds at the time of the call.
const char* ResourceScope::TYPE_NAME = nullptr;

namespace {
// The comma expression yields true after the call, which lets a namespace-scope constant run the
// registration at start-up.
const bool registered = (registerComponentClass(ResourceScope::TYPE_NAME, "game::ResourceScope",
                                                &createComponent<ResourceScope>, {}),
                         true);

// The integer part of a number, held to what int64 takes.
int64_t integerPart(double v) {
    // Casting a double outside the int64 range is undefined, so such values are caught first. NaN
    // and both infinities give 0, not a limit.
    if (!std::isfinite(v)) return 0;
    // 9.2e18 lies just under 2^63 (about 9.223e18), so whatever passes both tests fits. The cast
    // then cuts toward zero: -1.9 becomes -1.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Builds the three-key record that describeProperties uses for every property and nested item.
util::JSON describe(const char* prettyName, const char* type, const char* dataType) {
    util::JSON d;
    d["prettyname"] = std::string(prettyName);
    d["type"] = std::string(type);
    d["datatype"] = std::string(dataType);
    return d;
}

}  // namespace

ResourceScope::ResourceScope() = default;

// Drops the assets in the reverse of their declaration order, sheets last. Systems handed to the
// Host are not touched here.
ResourceScope::~ResourceScope() {
    m_data = util::JSON();
    m_compos.clear();
    m_clips.clear();
    m_fonts.clear();
    m_sheets.clear();
}

const char* ResourceScope::getTypeName() const {
    return TYPE_NAME;
}

// Three elements leave the starting 255 on top as alpha: [255, 128, 0] gives 0xFFFF8000. A fourth
// pushes it out through unsigned wrap-around, so the first element becomes alpha: [128, 255, 0, 0]
// gives 0x80FF0000. An empty array gives 0x000000FF. The mask wraps rather than clamps: 256 counts
// as 0 and -1 as 255.
uint32_t ResourceScope::colorOf(const util::JSON& array) {
    uint32_t value = 255;
    for (const util::JSON& element : array.getArray())
        value = value * 256u + static_cast<uint32_t>(integerPart(element.getDouble()) & 0xFF);
    return value;
}

// The copy is taken before any loading, so serialize returns the full data even when a section
// throws. A section that is absent or not an array is skipped. The maps are not cleared, so a
// second call adds to what the first one loaded.
void ResourceScope::deserialize(const util::JSON& data) {
    m_data = data;
    if (!data.isObject()) return;
    if (data.hasArray("systems")) loadSystems(data.get("systems"));
    if (data.hasArray("sheets")) loadSheets(data.get("sheets"));
    if (data.hasArray("compos")) loadCompos(data.get("compos"));
    if (data.hasArray("fonts")) loadFonts(data.get("fonts"));
    if (data.hasArray("audioclips")) loadAudioClips(data.get("audioclips"));
}

void ResourceScope::loadSystems(const util::JSON& list) {
    ComponentFactory& factory = Host::getComponentFactory();
    for (const util::JSON& element : list.getArray()) {
        const std::string& type = element.getString("type");
        lang::Ptr<Component> made = factory.has(type) ? factory.create(type) : lang::Ptr<Component>();
        // The cast gives null both when nothing was created and when the type names a component
        // that is not a system; both end in the exception below.
        lang::Ptr<SystemComponent> system = dynamic_cast<SystemComponent*>(made.get());
        if (!system) throw lang::Exception(lang::Format("Failed to find system: \"{0}\"", type));
        // The system reads its data before it is registered, so the Host receives it already
        // configured.
        if (element.hasObject("data")) system->deserialize(element.get("data"));
        // Without a "name" the type serves as the name, which is also the name getOrCreateSystem
        // looks under.
        Host::addSystem(element.hasString("name") ? element.getString("name") : type, system.get());
    }
}

void ResourceScope::loadSheets(const util::JSON& list) {
    for (const util::JSON& element : list.getArray()) {
        const std::string& file = element.getString();
        // The key drops the folder and one extension, so files of the same name in different
        // folders collide and the first listed stays.
        const std::string key = Resources::oneExtensionKey(file);
        if (m_sheets.count(key)) {
            GAME_LOG("", lang::log::LEVEL_WARNING, "Sheet with a same name (%s) already exists, preventing overwrite",
                     key.c_str());
            continue;
        }
        lang::Ptr<SpriteSheet> sheet = Resources::loaderFor(file).loadSheet(Host::getContext(), file);
        if (!sheet) throw lang::Exception(lang::Format("Could not load sprite sheet {0}", file));
        m_sheets[key] = sheet;
    }
}

// Documents are keyed by the file name exactly as listed, folder and extension included, unlike
// sheets. One that is missing, not an object or empty is left out without a message.
void ResourceScope::loadCompos(const util::JSON& list) {
    for (const util::JSON& element : list.getArray()) {
        const std::string& file = element.getString();
        if (m_compos.count(file)) {
            GAME_LOG("", lang::log::LEVEL_WARNING, "Sheet with a same name already exists, preventing overwrite");
            continue;
        }
        lang::Ptr<util::JSON> document = Resources::loaderFor(file).loadCompoSpriteData(file);
        if (document && document->isObject() && !document->getObject().empty()) m_compos[file] = document;
    }
}

// Bitmap and system fonts share one map, so an id must be unique across both types. An entry of
// another type adds nothing.
void ResourceScope::loadFonts(const util::JSON& list) {
    for (const util::JSON& element : list.getArray()) {
        const std::string& type = element.getString("type");
        const std::string& id = element.getString("id");
        if (m_fonts.count(id)) {
            GAME_LOG("", lang::log::LEVEL_WARNING, "Font with same ID already exists, preventing overwrite");
            continue;
        }
        if (type == "bitmap") {
            m_fonts[id] = new BitmapFont(Host::getContext(), element.getString("filename"));
        } else if (type == "system") {
            std::string name;
            if (element.hasString("name")) {
                name = element.getString("name");
            } else if (element.hasArray("name")) {
                // A list of names is a preference order: the first one installed is taken. With
                // ["A", "B"] and only B available, B is used. When none match, name stays empty
                // and is passed on like that.
                const std::vector<std::string>& available = SystemFont::getAvailableFontNames();
                for (const util::JSON& candidate : element.getArray("name")) {
                    if (!candidate.isString()) continue;
                    if (std::find(available.begin(), available.end(), candidate.getString()) != available.end()) {
                        name = candidate.getString();
                        break;
                    }
                }
            }
            const int size = static_cast<int>(integerPart(element.get("size").getDouble()));
            // Both colours default to opaque white, and the stroke size to 0.
            const gr::Color color(element.hasKey("color") ? colorOf(element.get("color")) : 0xFFFFFFFFu);
            const gr::Color strokeColor(element.hasKey("strokeColor") ? colorOf(element.get("strokeColor"))
                                                                      : 0xFFFFFFFFu);
            const int strokeSize =
                element.hasKey("strokeSize") ? static_cast<int>(integerPart(element.get("strokeSize").getDouble())) : 0;
            m_fonts[id] = new SystemFont(Host::getContext(), name, size, color, 0, strokeSize, strokeColor);
        }
    }
}

void ResourceScope::loadAudioClips(const util::JSON& list) {
    for (const util::JSON& element : list.getArray()) {
        const std::string& id = element.getString("id");
        if (m_clips.count(id)) {
            GAME_LOG("", lang::log::LEVEL_WARNING, "Audio clip with same ID already exists, preventing overwrite");
            continue;
        }
        const bool stream = element.getBool("stream");
        const std::string& file = element.getString("filename");
        // Uses the same decoding path as Resources, but the clip goes into this scope's map and
        // the file name gets no path prefix.
        m_clips[id] = Resources::loadClip(new io::BundleInputStream(file), stream);
    }
}

util::JSON ResourceScope::serialize() const {
    return m_data;
}

util::JSON ResourceScope::describeProperties() const {
    util::JSON d;
    d["systems"] = describe("Systems", "ObjectArray", "ObjectArray");
    d["sheets"] = describe("Sprite Sheets", "StringArray", "StringArray");
    // Built from the inside out: font is complete before it goes into fonts as the element
    // description, and fonts before it goes into d.
    util::JSON fonts = describe("Fonts", "ObjectArray", "ObjectArray");
    util::JSON font = describe("Font", "Object", "Object");
    font["items"]["type"] = describe("Type", "String", "String");
    font["items"]["id"] = describe("ID", "String", "String");
    fonts["array"] = font;
    d["fonts"] = fonts;
    d["audioclips"] = describe("Audio Clips", "StringArray", "ObjectArray");
    return d;
}

SystemComponent* ResourceScope::getOrCreateSystem(const std::string& type) {
    if (SystemComponent* held = Host::getSystem(type)) return held;
    ComponentFactory& factory = Host::getComponentFactory();
    lang::Ptr<Component> made = factory.has(type) ? factory.create(type) : lang::Ptr<Component>();
    lang::Ptr<SystemComponent> system = dynamic_cast<SystemComponent*>(made.get());
    if (!system) return nullptr;
    // The entry holds only the type. When the data is loaded again, loadSystems falls back to the
    // type as the name, so the system returns under the same name.
    util::JSON entry;
    entry["type"] = type;
    // Data that is not an object is replaced by an empty one here, since "systems" needs an object
    // to live in.
    if (!m_data.isObject()) m_data = util::JSON(util::JSON::ObjectType());
    if (!m_data.hasArray("systems")) m_data["systems"] = util::JSON(util::JSON::ArrayType());
    m_data["systems"].getArray().push_back(entry);
    Host::addSystem(type, system.get());
    // Asks the Host again, so the caller gets the system as registered there and not the local
    // pointer.
    return Host::getSystem(type);
}

bool ResourceScope::addSheet(const std::string& key, lang::Ptr<SpriteSheet> sheet) {
    // operator[] creates an empty slot for a new key. A slot holding null counts as free here,
    // though loadSheets treats its key as taken.
    lang::Ptr<SpriteSheet>& slot = m_sheets[key];
    if (slot) {
        GAME_LOG("", lang::log::LEVEL_WARNING, "Sheet with a same name (%s) already exists, preventing overwrite",
                 key.c_str());
        return false;
    }
    slot = std::move(sheet);
    return true;
}

Sprite* ResourceScope::findSprite(const std::string& name) const {
    // A key may hold a null sheet through addSheet, hence the test before the lookup.
    for (const auto& entry : m_sheets)
        if (Sprite* s = entry.second ? entry.second->findSprite(name) : nullptr) return s;
    return nullptr;
}

audio::AudioClip* ResourceScope::findAudioClip(const std::string& id) const {
    auto it = m_clips.find(id);
    return it == m_clips.end() ? nullptr : it->second.get();
}

IFont* ResourceScope::findFont(const std::string& id) const {
    auto it = m_fonts.find(id);
    return it == m_fonts.end() ? nullptr : it->second.get();
}

// Only the nearest scope is returned, so one on e itself hides those of its ancestors. A null e
// gives null.
ResourceScope* ResourceScope::of(Entity* e) {
    for (; e; e = e->getParent())
        if (ResourceScope* scope = e->findComponent<ResourceScope>()) return scope;
    return nullptr;
}

}  // namespace game
