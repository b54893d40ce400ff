#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Optional.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}
namespace io {
class InputStream;
}
namespace util {
class JSON;
}

namespace game {

class CompoSpriteSet;
class Sprite;
class SpriteSheet;

// Reads sprite sheets and composite-sprite sets from files. The ZE3V loader
// (SheetLoaderDAT) serves names ending in ".dat", the JSON loader
// (SheetLoaderJSON) those ending in ".json". Paths are bundle paths; a
// sheet's texture file is named relative to the folder of its sheet file.
//
// A loader made with a key and the archive flag reads JSON documents
// through them (decrypted, then entry 0 of a 7z archive); one made without
// options reads with the process-wide defaults (no key, no archive).
//
// Loading is all or nothing: a file that fails to read returns nothing and
// leaves a given sheet as it was.
class SheetLoader : public lang::Object {
public:
    using Key = lang::optional<std::vector<uint8_t>>;
    // Loaded sheets by name; composites find their sprites in them in key
    // order, the first sheet holding a name winning.
    using SheetMap = std::map<std::string, lang::Ptr<SpriteSheet>>;

    // One sprite as a file describes it.
    struct SpriteData {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0, pivotX = 0, pivotY = 0;
        int orientation = 0;
    };
    // The sprites of one texture: a "SPRT" chunk, or one JSON sheet document.
    struct SheetData {
        std::string texture;  // file name relative to the sheet file's folder
        std::vector<SpriteData> sprites;
    };

    SheetLoader();
    SheetLoader(const Key& key, bool archived);
    ~SheetLoader() override;

    // A new sheet with its texture loaded on the context.
    virtual lang::Ptr<SpriteSheet> loadSheet(gr::Context* context, const std::string& path) = 0;
    // A new sheet: its image from imageStream, its sprites from dataStream.
    virtual lang::Ptr<SpriteSheet> loadSheetFromStream(gr::Context* context, io::InputStream& dataStream,
                                                       io::InputStream& imageStream) = 0;
    virtual std::vector<lang::Ptr<SpriteSheet>> loadSheets(gr::Context* context, const std::string& path) = 0;
    // Adds the file's sprites to sheet; no image is loaded.
    virtual void loadSprites(const std::string& path, SpriteSheet* sheet) = 0;
    virtual lang::Ptr<CompoSpriteSet> loadCompoSpriteSet(const std::string& path, const SheetMap& sheets) = 0;
    virtual lang::Ptr<CompoSpriteSet> loadCompoSpriteSetFromStream(io::InputStream& stream,
                                                                   const SheetMap& sheets) = 0;
    // A description of the file's composites without their sprites
    // resolved, or null when the loader or the file offers none.
    virtual lang::Ptr<util::JSON> loadCompoSpriteData(const std::string& path) = 0;

    // Reads the stream whole through the loader's options and parses the
    // bytes as one JSON document.
    util::JSON readJSON(io::InputStream& stream) const;

    const Key& getKey() const { return m_key; }
    bool isArchived() const { return m_archived; }
    bool usesDefaults() const { return m_useDefaults; }

    // The first sheet, in the map's key order, holding a sprite of that name.
    static Sprite* findSprite(const SheetMap& sheets, const std::string& name);
    // Adds what was read to sheet: for each part in order, first its texture
    // (the parent folder of basePath joined with the texture name) when
    // basePath is not empty, so that its sprites compute their texture
    // coordinates from it, then its sprites.
    static void fill(gr::Context* context, SpriteSheet& sheet, const std::vector<SheetData>& parts,
                     const std::string& basePath);

private:
    Key m_key;
    bool m_archived = false;
    bool m_useDefaults = true;
};

}  // namespace game
