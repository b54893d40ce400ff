#pragma once

#include <string>
#include <vector>

#include "engine/game/SheetLoader.h"

namespace game {

// Sheets and composites written as JSON by sprite-sheet exporters. A sheet
// document's "meta"/"app" chooses its layout: the texture packer's web
// address (exactly, the build setting TESSEL_ARRAY_SHEET_APP) for its array layout, or a
// text containing "Adobe" or "Sheetwright" for the layout that may carry a
// pivot per frame and also holds composites ("compo").
class SheetLoaderJSON : public SheetLoader {
public:
    // The "app" value of the texture packer's array layout.
    static const char* const TEXTURE_PACKER_APP;

    SheetLoaderJSON();
    SheetLoaderJSON(const Key& key, bool archived);
    ~SheetLoaderJSON() override;

    lang::Ptr<SpriteSheet> loadSheet(gr::Context* context, const std::string& path) override;
    lang::Ptr<SpriteSheet> loadSheetFromStream(gr::Context* context, io::InputStream& dataStream,
                                               io::InputStream& imageStream) override;
    // With a top-level "spriteSheets" array one sheet per element, else one.
    // The file is read as plain JSON.
    std::vector<lang::Ptr<SpriteSheet>> loadSheets(gr::Context* context, const std::string& path) override;
    void loadSprites(const std::string& path, SpriteSheet* sheet) override;
    lang::Ptr<CompoSpriteSet> loadCompoSpriteSet(const std::string& path, const SheetMap& sheets) override;
    lang::Ptr<CompoSpriteSet> loadCompoSpriteSetFromStream(io::InputStream& stream, const SheetMap& sheets) override;
    lang::Ptr<util::JSON> loadCompoSpriteData(const std::string& path) override;

    // The composites of the document read from stream, or null when it has
    // no "compo". A part whose sprite no sheet holds is logged ("Could not
    // find sprite %s") and left out.
    lang::Ptr<CompoSpriteSet> loadCompositeSet(io::InputStream& stream, const SheetMap& sheets);

    // Fills sheet from a sheet document (see SheetLoader::fill for basePath).
    static void readSheet(gr::Context* context, const util::JSON& document, SpriteSheet& sheet,
                          const std::string& basePath);
    // What readSheet adds; the texture name is read only when withTexture.
    static SheetData readSheetData(const util::JSON& document, bool withTexture);
};

}  // namespace game
