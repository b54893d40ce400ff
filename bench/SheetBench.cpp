// Loading sheets and composites without textures: a 2000-sprite "SPRT"
// sheet and a 500-composite "COMP" set (four parts each) through the ZE3V
// loader, against the same data through the JSON loader (its parser is
// cJSON's) in the same run. The binary reader streams the sheet and copies
// the composite file into memory first, as it does from the bundle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/SpriteSheet.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/util/JSON.h"
#include "testing/ZE3VWriter.h"

namespace {

using testing_support::ZE3VWriter;

// Four parts per composite times 500 gives 2000 part slots, so part c * 4 + p runs from 0 to 1999
// and names each sprite exactly once. Changing either count alone breaks that match; with fewer
// sprites the modulo below wraps and names repeat.
constexpr int SPRITES = 2000;
constexpr int COMPOSITES = 500;

std::string spriteName(int i) {
    return "sprites/ui/button_" + std::to_string(i);
}

// Both encodings are written from the same values in the same loops, so a change to the generated
// data has to reach the binary records and the JSON text alike, or the loaders no longer do equal
// work.
struct Data {
    std::string sheetDat, sheetJSON, compoDat, compoJSON;
    game::SheetLoader::SheetMap sheets;

    Data() {
        std::vector<ZE3VWriter::Sprite> sprites;
        std::string frames;
        for (int i = 0; i < SPRITES; ++i) {
            // Sprite 100 gets x 3700 % 2000 = 1700, y 1100, size 20 by 20 and pivot (12, 12).
            // Since 24 divides 48 and 16 divides 32, the pivot stays inside the sprite for every
            // i.
            const ZE3VWriter::Sprite s{spriteName(i), (i * 37) % 2000, (i * 11) % 2000, 16 + i % 48, 16 + i % 32,
                                       8 + i % 24, 8 + i % 16};
            sprites.push_back(s);
            // The separator goes before each entry but the first, as JSON allows no trailing
            // comma. The std::string wrapper is needed because two character pointers can't be
            // added.
            frames += std::string(frames.empty() ? "" : ",\n") + R"({"filename": ")" + s.name + R"(", "frame": {"x": )" +
                      std::to_string(s.x) + R"(, "y": )" + std::to_string(s.y) + R"(, "w": )" +
                      std::to_string(s.width) + R"(, "h": )" + std::to_string(s.height) + R"(}, "pivot": {"x": )" +
                      std::to_string(s.pivotX) + R"(, "y": )" + std::to_string(s.pivotY) + "}}";
        }
        sheetDat = ZE3VWriter().sprt("sheet.png", sprites).bytes();
        sheetJSON = R"({"meta": {"app": "Sheetwright", "image": "sheet.png"}, "frames": [)" + frames + "]}";

        std::vector<ZE3VWriter::Compo> compos;
        std::string compo;
        for (int c = 0; c < COMPOSITES; ++c) {
            ZE3VWriter::Compo one("compo_" + std::to_string(c), {});
            std::string parts;
            for (int p = 0; p < 4; ++p) {
                const std::string sprite = spriteName((c * 4 + p) % SPRITES);
                // The four parts sit at (0, 0), (10, 5), (20, 10) and (30, 15), and the JSON below
                // repeats the same offsets.
                one.parts.emplace_back(sprite, p * 10, p * 5);
                parts += std::string(parts.empty() ? "" : ", ") + R"({"name": ")" + sprite + R"(", "x": )" +
                         std::to_string(p * 10) + R"(, "y": )" + std::to_string(p * 5) + "}";
            }
            compos.push_back(one);
            compo += std::string(compo.empty() ? "" : ",\n") + R"({"name": ")" + one.name + R"(", "sprites": [)" +
                     parts + "]}";
        }
        compoDat = ZE3VWriter().comp(compos).bytes();
        compoJSON = R"({"meta": {"app": "Sheetwright"}, "compo": [)" + compo + "]}";

        // Filled by hand rather than by either loader, so the composite cases don't depend on
        // sheet loading and share one set of sprites.
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        for (const ZE3VWriter::Sprite& s : sprites)
            sheet->addSprite(s.name, s.x, s.y, s.width, s.height, s.pivotX, s.pivotY);
        sheets["sheet"] = sheet;
    }
};

// Built on the first call and shared by all four cases; const, since a change made by one case
// would alter the input of the next.
const Data& data() {
    static const Data d;
    return d;
}

// The length is passed explicitly because binary data may contain zero bytes, and it must fit an
// int. Callers pass strings owned by data(), which last until the program exits.
lang::Ptr<io::InputStream> streamOf(const std::string& bytes) {
    return new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size()));
}

void BM_SheetZE3V(benchmark::State& state) {
    for (auto _ : state) {
        // Reading uses up the stream, so each iteration opens a new one, and a new sheet keeps
        // sprites from piling up across iterations.
        auto in = streamOf(data().sheetDat);
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        game::SheetLoaderDAT::readSheet(nullptr, *in, *sheet, std::string());
        benchmark::DoNotOptimize(sheet->getSprites().size());
    }
    // The two encodings differ in length for the same sprites, so compare the formats by time per
    // iteration, not by bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().sheetDat.size()));
}
BENCHMARK(BM_SheetZE3V)->Unit(benchmark::kMillisecond);

void BM_SheetJSON(benchmark::State& state) {
    game::SheetLoaderJSON loader;
    for (auto _ : state) {
        auto in = streamOf(data().sheetJSON);
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        // Parsing the text stays inside the loop, so the time covers both the parse and the
        // filling of the sheet.
        game::SheetLoaderJSON::readSheet(nullptr, loader.readJSON(*in), *sheet, std::string());
        benchmark::DoNotOptimize(sheet->getSprites().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().sheetJSON.size()));
}
BENCHMARK(BM_SheetJSON)->Unit(benchmark::kMillisecond);

void BM_CompositesZE3V(benchmark::State& state) {
    game::SheetLoaderDAT loader;
    for (auto _ : state) {
        auto in = streamOf(data().compoDat);
        // The sheets are ready beforehand, so an iteration loads only the 500 composites with
        // their 2000 parts.
        lang::Ptr<game::CompoSpriteSet> set = loader.loadCompoSpriteSetFromStream(*in, data().sheets);
        benchmark::DoNotOptimize(set->getCompoSprites().size());
    }
}
BENCHMARK(BM_CompositesZE3V)->Unit(benchmark::kMillisecond);

void BM_CompositesJSON(benchmark::State& state) {
    game::SheetLoaderJSON loader;
    for (auto _ : state) {
        auto in = streamOf(data().compoJSON);
        lang::Ptr<game::CompoSpriteSet> set = loader.loadCompositeSet(*in, data().sheets);
        benchmark::DoNotOptimize(set->getCompoSprites().size());
    }
}
BENCHMARK(BM_CompositesJSON)->Unit(benchmark::kMillisecond);

}  // namespace
