/*
 * Caches rendered texts within a byte budget. A map finds a label by its key and a deque remembers
 * the order of arrival, newest in front; both change together with the byte count, so a stored key
 * stands once in each.
 */
#include "engine/game/LabelPool.h"

#include <tuple>

#include "engine/gr/Image.h"
#include "engine/img/SurfaceFormat.h"

namespace game {

// Eviction subtracts a fresh result of this, so a label's image and size must not change while the
// pool holds it.
int64_t LabelPool::Label::getBytes() const {
    const img::SurfaceFormat format = image ? image->getFormat() : img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8);
    return format.getMemoryUsage(width, height);
}

bool LabelPool::Key::operator<(const Key& o) const {
    // The hash comes first, so the strings are compared only when two hashes are equal.
    return std::tie(hash, fontName, text, size, color, strokeWidth, strokeColor, style) <
           std::tie(o.hash, o.fontName, o.text, o.size, o.color, o.strokeWidth, o.strokeColor, o.style);
}

bool LabelPool::Key::operator==(const Key& o) const {
    return !(*this < o) && !(o < *this);
}

uint32_t LabelPool::hashKey(const std::string& fontName, const std::string& text, int size, uint32_t color,
                            int strokeWidth, uint32_t strokeColor, int style) {
    uint32_t h = 5381;
    // Nothing marks where the name ends: "ab" with "c" hashes like "a" with "bc", and the key
    // comparison tells them apart. Unsigned bytes keep UTF-8 positive: 0xC3 adds 195. A first byte
    // 'A' gives 5381 * 33 + 65 = 177638.
    for (unsigned char c : fontName) h = h * 33 + c;
    for (unsigned char c : text) h = h * 33 + c;
    h = h * 33 + static_cast<uint32_t>(size);
    h = h * 33 + color;
    h = h * 33 + static_cast<uint32_t>(strokeWidth);
    h = h * 33 + strokeColor;
    h = h * 33 + static_cast<uint32_t>(style);
    return h;
}

LabelPool::Key LabelPool::makeKey(const std::string& fontName, const std::string& text, int size, uint32_t color,
                                  int strokeWidth, uint32_t strokeColor, int style) {
    Key k;
    k.hash = hashKey(fontName, text, size, color, strokeWidth, strokeColor, style);
    k.fontName = fontName;
    k.text = text;
    k.size = size;
    k.color = color;
    k.strokeWidth = strokeWidth;
    k.strokeColor = strokeColor;
    k.style = style;
    return k;
}

LabelPool& LabelPool::getInstance() {
    static LabelPool pool;
    return pool;
}

bool LabelPool::addLabel(const std::string& fontName, int size, uint32_t color, int strokeWidth,
                         uint32_t strokeColor, const std::string& text, int style, const lang::Ptr<Label>& label) {
    return addLabel(makeKey(fontName, text, size, color, strokeWidth, strokeColor, style), label);
}

bool LabelPool::addLabel(const Key& key, const lang::Ptr<Label>& label) {
    if (!label) return false;
    if (m_labels.count(key)) return true;
    const int64_t bytes = label->getBytes();
    // Nothing could make room for it: evicting would empty the pool for a
    // label that still does not fit.
    if (bytes > BYTE_LIMIT) return false;
    // With 5000000 bytes used and 400000 to add, the sum passes the limit of 5242880; evicting an
    // oldest label of 200000 leaves 4800000, and the new one fits at 5200000.
    while (m_usedBytes + bytes > BYTE_LIMIT && !m_order.empty()) {
        auto oldest = m_labels.find(m_order.back());
        if (oldest != m_labels.end()) {
            m_usedBytes -= oldest->second->getBytes();
            m_labels.erase(oldest);
        }
        m_order.pop_back();
    }
    m_labels[key] = label;
    m_order.push_front(key);
    m_usedBytes += bytes;
    return true;
}

// The pointer is borrowed: a later addLabel may evict the label, so a caller keeping it longer
// needs its own Ptr.
LabelPool::Label* LabelPool::findLabel(const Key& key) const {
    auto it = m_labels.find(key);
    return it == m_labels.end() ? nullptr : it->second.get();
}

void LabelPool::clear() {
    m_labels.clear();
    m_order.clear();
    m_usedBytes = 0;
}

}  // namespace game
