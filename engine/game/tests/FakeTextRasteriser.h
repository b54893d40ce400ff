#pragma once

// A text engine for tests: fonts by name from a fixed list, every character
// 6 pixels wide and a line as high as the size, rendering counted, pixels
// filled with the text colour.
#include <string>
#include <vector>

#include "engine/game/TextRasteriser.h"

namespace game::testing {

class FakeTextRasteriser : public TextRasteriser {
public:
    class FakeFace : public Face {
    public:
        FakeFace(FakeTextRasteriser* owner, int size) : owner(owner), size(size) {}
        float getAscender() override { return size * 0.75f; }
        float getDescender() override { return size * 0.25f; }
        float getLeading() override { return size * 1.2f; }
        bool measure(const std::string& utf8, float& width, float& height) override {
            width = 6.0f * static_cast<float>(utf8.size());
            height = static_cast<float>(size);
            return !utf8.empty();
        }
        void render(const std::string& utf8, int width, int height, uint32_t colour, int strokeWidth,
                    uint32_t strokeColour, uint32_t* pixels) override {
            owner->renders.push_back(utf8);
            owner->lastStroke = strokeWidth;
            (void)strokeColour;
            for (int i = 0; i < width * height; ++i) pixels[i] = colour;
        }
        FakeTextRasteriser* owner;
        int size;
    };

    explicit FakeTextRasteriser(std::vector<std::string> names = {"Fake", "Fake-Bold"}) : names(std::move(names)) {}

    lang::Ptr<Face> open(const std::string& name, int size) override {
        for (const std::string& n : names)
            if (n == name) return new FakeFace(this, size);
        return nullptr;
    }
    std::vector<std::string> listFontNames() override { return names; }

    std::vector<std::string> names;
    std::vector<std::string> renders;
    int lastStroke = -1;
};

// Installs a fake text engine for its lifetime.
struct FakeTextEngine {
    FakeTextEngine() : fake(new FakeTextRasteriser()) { TextRasteriser::set(fake); }
    ~FakeTextEngine() { TextRasteriser::set(nullptr); }
    lang::Ptr<FakeTextRasteriser> fake;
};

}  // namespace game::testing
