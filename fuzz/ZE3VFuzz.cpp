// Sheet and composite files from outside: any bytes go through the ZE3V
// sheet reader, the composite reader ("ZE3V" and "QULM") and, when they
// parse as JSON, the JSON sheet and composite readers. Only the documented
// failures (lang::Exception and what derives from it) may come out; nothing
// may crash, hang or allocate from a size the bytes do not hold.
#include <cstdint>
#include <string>

#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/SpriteSheet.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/util/JSON.h"

namespace {

lang::Ptr<io::InputStream> streamOf(const uint8_t* data, size_t size) {
    return new io::ByteArrayInputStream(data, static_cast<int>(size));
}

// Draws nothing (no context) but walks every entry and the bounds.
void use(game::CompoSpriteSet* set) {
    if (!set) return;
    for (const auto& entry : set->getCompoSprites()) {
        entry.second->updateBounds();
        entry.second->draw(nullptr, 1, 2, game::Anchor{});
        for (int i = 0; i < entry.second->getEntryCount(); ++i) entry.second->getSpriteEntry(entry.second->getEntry(i)->name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    game::SheetLoader::SheetMap sheets;
    sheets["fixed"] = new game::SpriteSheet();
    for (const char* name : {"a", "b", "star", "box"}) sheets["fixed"]->addSprite(name, 0, 0, 8, 8, 4, 4);

    lang::Ptr<game::SpriteSheet> read(new game::SpriteSheet());
    try {
        auto in = streamOf(data, size);
        game::SheetLoaderDAT::readSheet(nullptr, *in, *read, std::string());
    } catch (const lang::Exception&) {
    }
    sheets["read"] = read;

    game::SheetLoaderDAT dat;
    try {
        auto in = streamOf(data, size);
        use(dat.loadCompoSpriteSetFromStream(*in, sheets).get());
    } catch (const lang::Exception&) {
    }

    util::JSON document;
    try {
        document.parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const lang::Exception&) {
        return 0;
    }
    try {
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        game::SheetLoaderJSON::readSheet(nullptr, document, *sheet, std::string());
    } catch (const lang::Exception&) {
    }
    try {
        auto in = streamOf(data, size);
        use(game::SheetLoaderJSON().loadCompositeSet(*in, sheets).get());
    } catch (const lang::Exception&) {
    }
    return 0;
}
