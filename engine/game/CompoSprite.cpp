/*
 * Composes one picture from named sprite entries, each with its own position, scale, flip and
 * angle. The entries live in a list that gives the drawing order and in a map by name, both
 * pointing to the same objects. Adding an entry widens the bounding box, replacing a sprite
 * recomputes it, and both then publish size and pivot. Drawing folds the context's placement into
 * one matrix, clears it from the render state, and multiplies it with each entry's transform.
 */
#include "engine/game/CompoSprite.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/game/SceneLog.h"
#include "engine/gr/Context.h"
#include "engine/lang/Format.h"

namespace game {

namespace {

// T(x, y) . R(angle) . S(sx, sy), the rotation's columns (cos, sin) and
// (-sin, cos) normalised.
Transform placement(float x, float y, float angle, float sx, float sy) {
    float c = std::cos(angle), s = std::sin(angle);
    const float length = std::sqrt(c * c + s * s);
    // Rounding can leave the columns slightly off unit length, which would creep into the scale;
    // draw relies on their length when it reads the scale back.
    if (length > 0) c /= length, s /= length;
    Transform t;
    t(0, 0) = c * sx, t(0, 1) = -s * sy, t(0, 3) = x;
    t(1, 0) = s * sx, t(1, 1) = c * sy, t(1, 3) = y;
    return t;
}

// Truncation toward zero that stays defined for any float: NaN gives 0,
// values beyond the int range its ends.
int truncate(float v) {
    // Only NaN differs from itself. The range tests come before the cast because converting a
    // float outside the int range is undefined in C++.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

int32_t clampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The render state's translation, scale and angle put back however drawing
// leaves (also by an exception).
struct RenderStateGuard {
    gr::Context* context;
    // The whole state is copied, so the matrix fields that draw resets come back as well.
    gr::Context::RenderState saved;
    explicit RenderStateGuard(gr::Context* c) : context(c), saved(c->getRenderState()) {}
    ~RenderStateGuard() { context->getRenderState() = saved; }
};

}  // namespace

Transform CompoSprite::Entry::getTransform() const {
    Transform m = placement(x, y, angle, scaleX * flipX, scaleY * flipY);
    if (sprite) {
        const float px = static_cast<float>(sprite->getPivotX()), py = static_cast<float>(sprite->getPivotY());
        // Shifts the origin so that the sprite's pivot lands on (x, y). With x 100, scale 2, no
        // rotation and pivot 8, the translation is 100 - 16 = 84, and the pivot maps to 84 + 2 * 8
        // = 100.
        m(0, 3) -= m(0, 0) * px + m(0, 1) * py;
        m(1, 3) -= m(1, 0) * px + m(1, 1) * py;
    }
    return m;
}

CompoSprite::CompoSprite() = default;

CompoSprite::~CompoSprite() = default;

CompoSprite::Entry* CompoSprite::addEntry(const std::string& name, float x, float y, Sprite* sprite) {
    return addEntry(name, std::string(), sprite, math::float2(x, y), math::float2(1, 1), math::float2(1, 1), 0);
}

// An id is appended to the name, so "arm" with id "2" is stored as "arm#2". Altering the returned
// entry does not move the bounds until updateBounds runs.
CompoSprite::Entry* CompoSprite::addEntry(const std::string& spriteName, const std::string& id, Sprite* sprite,
                                          math::float2 position, math::float2 scale, math::float2 flip,
                                          float angle) {
    const std::string name = id.empty() ? spriteName : lang::Format("{0}#{1}", spriteName, id).format();
    lang::Ptr<Entry> entry(new Entry());
    entry->name = name;
    entry->sprite = sprite;
    entry->x = position.x, entry->y = position.y;
    entry->scaleX = scale.x, entry->scaleY = scale.y;
    entry->flipX = flip.x, entry->flipY = flip.y;
    entry->angle = angle;
    m_entries.push_back(entry);
    // A repeated name now finds the new entry; the earlier one stays in the list and is still
    // drawn.
    m_byName[name] = entry;
    widen(*entry);
    publishBounds();
    return entry.get();
}

// The entry keeps its place in the list, so the drawing order does not change. Erasing before
// inserting also makes it work when both names are equal.
void CompoSprite::setSpriteEntry(const std::string& oldName, const std::string& newName, Sprite* sprite) {
    auto it = m_byName.find(oldName);
    if (it == m_byName.end()) {
        GAME_LOG("", lang::log::LEVEL_ERROR, "Composite part(%s) not found!", oldName.c_str());
        return;
    }
    lang::Ptr<Entry> entry = it->second;
    m_byName.erase(it);
    m_byName[newName] = entry;
    entry->name = newName;
    entry->sprite = sprite;
    // A full pass is needed because the new sprite may be smaller, and widen can only enlarge the
    // box.
    updateBounds();
}

CompoSprite::Entry* CompoSprite::getSpriteEntry(const std::string& name) const {
    auto it = m_byName.find(name);
    if (it == m_byName.end()) {
        GAME_LOG("", lang::log::LEVEL_ERROR, "Composite part(%s) not found!", name.c_str());
        return nullptr;
    }
    return it->second.get();
}

CompoSprite::Entry* CompoSprite::getEntry(int index) const {
    if (index < 0 || index >= getEntryCount()) return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

void CompoSprite::widen(const Entry& entry) {
    if (!entry.visible || !entry.sprite) return;
    // The first visible entry starts from inverted extremes, so its first corner sets all four
    // limits.
    if (!m_anyVisible) {
        m_minX = m_minY = INT_MAX;
        m_maxX = m_maxY = INT_MIN;
        m_anyVisible = true;
    }
    const Transform m = entry.getTransform();
    const float w = static_cast<float>(entry.sprite->getWidth());
    const float h = static_cast<float>(entry.sprite->getHeight());
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    // All four corners are needed, since rotation or a flip can make any of them the extreme.
    // Fractions drop toward zero: 2.7 gives 2 and -2.7 gives -2.
    for (const auto& c : corners) {
        const int px = truncate(m(0, 0) * c[0] + m(0, 1) * c[1] + m(0, 3));
        const int py = truncate(m(1, 0) * c[0] + m(1, 1) * c[1] + m(1, 3));
        m_minX = std::min(m_minX, px), m_maxX = std::max(m_maxX, px);
        m_minY = std::min(m_minY, py), m_maxY = std::max(m_maxY, py);
    }
}

// Limits of -10 and 30 give width 40 and pivot 10, the distance from the left edge to the origin.
// The 64-bit step matters because neither a full-range difference nor the negated INT_MIN fits an
// int.
void CompoSprite::publishBounds() {
    if (!m_anyVisible) {
        m_width = m_height = m_pivotX = m_pivotY = 0;
        return;
    }
    m_width = clampToInt(int64_t(m_maxX) - m_minX);
    m_height = clampToInt(int64_t(m_maxY) - m_minY);
    m_pivotX = clampToInt(-int64_t(m_minX));
    m_pivotY = clampToInt(-int64_t(m_minY));
}

void CompoSprite::updateBounds() {
    m_anyVisible = false;
    for (const lang::Ptr<Entry>& entry : m_entries) widen(*entry);
    publishBounds();
}

void CompoSprite::draw(gr::Context* context, float x, float y, Anchor anchor) const {
    if (!context) return;
    // The point becomes the composite's origin: the box's anchored point
    // moved by the pivot (nothing for the pivot anchors).
    x += static_cast<float>(m_pivotX - anchorOffsetX(anchor, m_width, m_pivotX));
    y += static_cast<float>(m_pivotY - anchorOffsetY(anchor, m_height, m_pivotY));

    RenderStateGuard guard(context);
    gr::Context::RenderState& state = context->getRenderState();
    // Has to be built before the state is reset below, as state is a reference to the live values.
    Transform base = placement(state.x, state.y, state.angle, state.scaleX, state.scaleY);
    // The rotation's columns have unit length, so these lengths are the scales without their
    // signs.
    const float l0 = std::sqrt(base(0, 0) * base(0, 0) + base(1, 0) * base(1, 0));
    const float l1 = std::sqrt(base(0, 1) * base(0, 1) + base(1, 1) * base(1, 1));
    // The offsets are added first and then scaled, without being rotated: x 10, state.x 5 and
    // scale 2 give 30.
    base(0, 3) = (x + state.x) * l0;
    base(1, 3) = (y + state.y) * l1;

    // The entries carry the whole placement; the image must not apply it
    // again.
    state.x = state.y = 0;
    state.scaleX = state.scaleY = 1;
    state.angle = 0;
    state.m00 = 1, state.m01 = 0, state.m10 = 0, state.m11 = 1;

    for (const lang::Ptr<Entry>& entry : m_entries) {
        // The same condition as in widen, so an entry that is not drawn does not count in the box
        // either.
        if (!entry->visible || !entry->sprite) continue;
        const float w = static_cast<float>(entry->sprite->getWidth());
        const float h = static_cast<float>(entry->sprite->getHeight());
        const math::float2 corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        // The corners are in the sprite's own pixels; the entry's transform applies to them first,
        // then the base.
        entry->sprite->drawTransformed(context, base * entry->getTransform(), corners, nullptr, nullptr);
    }
}

}  // namespace game
