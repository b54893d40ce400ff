#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "engine/gr/Image.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game {

// The process's rendered texts (labels) of the system fonts, bounded by the
// bytes of their images and evicted first in, first out: drawing a held
// label does not renew it. A label is found by its whole key (font, text,
// size, colours, stroke, style), so two texts whose hashes collide never
// show each other. Main thread only.
class LabelPool {
public:
    static constexpr int64_t BYTE_LIMIT = 0x500000;

    class Label : public lang::Object {
    public:
        Label(lang::Ptr<gr::Image> image, int width, int height)
            : image(std::move(image)), width(width), height(height) {}
        // A8B8G8R8; the picture starts at its top-left corner.
        lang::Ptr<gr::Image> image;
        int width, height;
        // What the label holds in the pool: its format's bytes for its size.
        int64_t getBytes() const;
    };

    struct Key {
        uint32_t hash = 0;
        std::string fontName;
        std::string text;
        int size = 0;
        uint32_t color = 0;
        int strokeWidth = 0;
        uint32_t strokeColor = 0;
        int style = 0;
        bool operator<(const Key& o) const;
        bool operator==(const Key& o) const;
    };

    // A 32-bit hash in wrapping arithmetic: from 5381, H = H × 33 + c for
    // each byte of the font name, then of the text, then for size, color,
    // strokeWidth, strokeColor and style. Colours are 0xAARRGGBB words.
    static uint32_t hashKey(const std::string& fontName, const std::string& text, int size, uint32_t color,
                            int strokeWidth, uint32_t strokeColor, int style);
    static Key makeKey(const std::string& fontName, const std::string& text, int size, uint32_t color,
                       int strokeWidth, uint32_t strokeColor, int style);

    static LabelPool& getInstance();

    // Stores the label under its key, evicting the oldest labels until it
    // fits. A key held already keeps its label, its place and the byte
    // count. A label larger than the whole limit is not stored (false): its
    // caller draws it once and drops it.
    bool addLabel(const std::string& fontName, int size, uint32_t color, int strokeWidth, uint32_t strokeColor,
                  const std::string& text, int style, const lang::Ptr<Label>& label);
    bool addLabel(const Key& key, const lang::Ptr<Label>& label);
    Label* findLabel(const Key& key) const;
    // Drops every label.
    void clear();

    int64_t getUsedBytes() const { return m_usedBytes; }
    size_t getLabelCount() const { return m_labels.size(); }
    // Keys, newest first.
    const std::deque<Key>& getOrder() const { return m_order; }

private:
    int64_t m_usedBytes = 0;
    std::map<Key, lang::Ptr<Label>> m_labels;
    std::deque<Key> m_order;
};

}  // namespace game
