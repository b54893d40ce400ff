/*
 * Supplies what the concrete sheet loaders share: reading a JSON document through the key and
 * archive options, finding a sprite across loaded sheets, and copying parsed parts into a sheet. A
 * loader first parses a file into SheetData and then hands it to fill, so parsing itself does not
 * touch the sheet.
 */
#include "engine/game/SheetLoader.h"

#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/PathName.h"
#include "engine/util/DecryptFile.h"
#include "engine/util/JSON.h"

namespace game {

SheetLoader::SheetLoader() = default;

SheetLoader::SheetLoader(const Key& key, bool archived) : m_key(key), m_archived(archived), m_useDefaults(false) {}

SheetLoader::~SheetLoader() = default;

util::JSON SheetLoader::readJSON(io::InputStream& stream) const {
    // The process-wide defaults: no key, no archive.
    static const Key noKey;
    // Both options switch together: a loader made without options ignores m_key and m_archived.
    const Key& key = m_useDefaults ? noKey : m_key;
    const bool archived = m_useDefaults ? false : m_archived;
    const std::vector<uint8_t> bytes = util::decryptFile(stream, key, archived);
    io::MemoryAliasInputStream text(bytes.data(), static_cast<int>(bytes.size()), std::string());
    return util::JSON(text);
}

Sprite* SheetLoader::findSprite(const SheetMap& sheets, const std::string& name) {
    // A null sheet in the map is passed over, not treated as the end of the search.
    for (const auto& entry : sheets)
        if (Sprite* s = entry.second ? entry.second->findSprite(name) : nullptr) return s;
    return nullptr;
}

void SheetLoader::fill(gr::Context* context, SpriteSheet& sheet, const std::vector<SheetData>& parts,
                       const std::string& basePath) {
    for (const SheetData& part : parts) {
        // With basePath sheets/menu.png.dat and texture menu.png the image path is
        // sheets/menu.png.
        if (!basePath.empty())
            sheet.loadImage(context, io::PathName(io::PathName(basePath).getParent(), io::PathName(part.texture))
                                         .toString());
        for (const SpriteData& s : part.sprites)
            sheet.addSprite(s.name, s.x, s.y, s.width, s.height, s.pivotX, s.pivotY, s.orientation);
    }
}

}  // namespace game
