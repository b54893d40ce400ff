#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/game/Anchor.h"
#include "engine/game/Sprite.h"
#include "engine/game/Transform.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float2.h"

namespace gr {
class Context;
}

namespace game {

// A picture assembled from sprites: each entry places one sprite with its
// own position (of the sprite's pivot), scale, flip and rotation. The
// composite keeps the bounding box of its visible entries so that it can be
// anchored like a sprite. Entries hold their sprites counted, which keeps
// the sprites' sheets alive while the composite lives.
class CompoSprite : public lang::Object {
public:
    class Entry : public lang::Object {
    public:
        Sprite* getSprite() const { return sprite.get(); }
        // The entry's transform: sprite texels (origin at the sprite's
        // top-left corner) into the composite.
        Transform getTransform() const;

        // Fields the scripts edit directly; the bounds follow only through
        // CompoSprite::updateBounds.
        std::string name;
        lang::Ptr<Sprite> sprite;
        float x = 0, y = 0;
        float scaleX = 1, scaleY = 1;
        float flipX = 1, flipY = 1;
        float angle = 0;  // radians
        bool visible = true;
    };

    CompoSprite();
    ~CompoSprite() override;

    // Appends an entry named name at (x, y), scale and flip 1, angle 0,
    // visible, and indexes it by name (a name already indexed moves to the
    // new entry; the older entry stays in the drawing order).
    Entry* addEntry(const std::string& name, float x, float y, Sprite* sprite);
    // As above, named spriteName, or "{spriteName}#{id}" when id is not empty.
    Entry* addEntry(const std::string& spriteName, const std::string& id, Sprite* sprite, math::float2 position,
                    math::float2 scale, math::float2 flip, float angle);
    // The entry indexed under oldName is indexed under newName only, takes
    // that name and the sprite; its place in the drawing order stays. An old
    // name under which nothing is indexed logs "Composite part(%s) not
    // found!" and changes nothing; an entry indexed under newName before is
    // no longer indexed.
    void setSpriteEntry(const std::string& oldName, const std::string& newName, Sprite* sprite);
    // The entry, or null after logging "Composite part(%s) not found!".
    Entry* getSpriteEntry(const std::string& name) const;
    // index must be below getEntryCount(); otherwise null.
    Entry* getEntry(int index) const;
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getPivotX() const { return m_pivotX; }
    int getPivotY() const { return m_pivotY; }

    // The box of the visible entries' corners (each coordinate truncated
    // toward zero); all four values 0 when no entry is visible.
    void updateBounds();
    // Draws the visible entries in order with the anchor's point at (x, y),
    // through the context's render state (restored afterwards).
    void draw(gr::Context* context, float x, float y, Anchor anchor) const;

private:
    // Widens the box by one entry's corners (adding entries one by one stays
    // linear); the width, height and pivot follow.
    void widen(const Entry& entry);
    void publishBounds();

    std::vector<lang::Ptr<Entry>> m_entries;
    std::map<std::string, lang::Ptr<Entry>> m_byName;
    int32_t m_width = 0, m_height = 0, m_pivotX = 0, m_pivotY = 0;
    int32_t m_minX, m_minY, m_maxX, m_maxY;  // of the visible entries' corners
    bool m_anyVisible = false;
};

}  // namespace game
