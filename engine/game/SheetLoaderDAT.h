#pragma once

#include <string>
#include <vector>

#include "engine/game/SheetLoader.h"

namespace game {

class ZE3VReader;

// Sheets and composite sets from ZE3V chunk files: "SPRT" chunks (version
// 1) hold sheets, "COMP" chunks composites (version 1 or 2 in a "ZE3V"
// file, any version from 1 in a "QULM" file). The streams are read as they
// are; key and archive options are not used.
class SheetLoaderDAT : public SheetLoader {
public:
    SheetLoaderDAT();
    SheetLoaderDAT(const Key& key, bool archived);
    ~SheetLoaderDAT() override;

    lang::Ptr<SpriteSheet> loadSheet(gr::Context* context, const std::string& path) override;
    lang::Ptr<SpriteSheet> loadSheetFromStream(gr::Context* context, io::InputStream& dataStream,
                                               io::InputStream& imageStream) override;
    std::vector<lang::Ptr<SpriteSheet>> loadSheets(gr::Context* context, const std::string& path) override;
    void loadSprites(const std::string& path, SpriteSheet* sheet) override;
    lang::Ptr<CompoSpriteSet> loadCompoSpriteSet(const std::string& path, const SheetMap& sheets) override;
    // The whole stream is copied into memory first; messages name the copy
    // ("ByteArrayInputStream"). A sprite no sheet holds fails with
    // lang::Exception "Sprite \"{0}\" not loaded while loading {1}".
    lang::Ptr<CompoSpriteSet> loadCompoSpriteSetFromStream(io::InputStream& stream, const SheetMap& sheets) override;
    // Null: ZE3V files carry no composite description.
    lang::Ptr<util::JSON> loadCompoSpriteData(const std::string& path) override;

    // Reads the stream into sheet (see SheetLoader::fill for basePath). A
    // stream that is not ZE3V leaves the sheet unchanged (a warning is
    // logged); a malformed one throws and leaves it unchanged as well.
    static void readSheet(gr::Context* context, io::InputStream& stream, SpriteSheet& sheet,
                          const std::string& basePath);
    // What readSheet adds: one part per "SPRT" chunk of version 1, in file
    // order. Empty for a stream that is not ZE3V.
    static std::vector<SheetData> readSheetData(io::InputStream& stream);
};

}  // namespace game
