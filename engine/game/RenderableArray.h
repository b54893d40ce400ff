#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/EntityHierarchyListener.h"
#include "engine/lang/Identifier.h"

namespace game {

class RenderableComponent;

// A draw list in world order (the order of the renderables' entities in the
// world), filtered by layers; the layer "ALL_LAYERS" accepts every layer.
class RenderableArray : public EntityHierarchyListener {
public:
    struct PositionedRenderable {
        int32_t position;  // index in the master array
        RenderableComponent* renderable;
    };

    explicit RenderableArray(const std::string& layer);

    static lang::Identifier allLayers();

    bool accepts(lang::Identifier layer) const;
    // In world order after every renderable of an entity not later in the
    // world; nothing when the layer is not accepted.
    void insert(RenderableComponent* r);
    // Erases the first item holding r.
    void remove(RenderableComponent* r);
    void clear() { m_items.clear(); }
    // New layers, then a copy of every source item of an accepted layer (the
    // positions kept).
    void setLayers(const std::vector<lang::Identifier>& layers, const std::vector<PositionedRenderable>& source);
    const std::vector<lang::Identifier>& getLayers() const { return m_layers; }

    const std::vector<PositionedRenderable>& getItems() const { return m_items; }
    std::vector<PositionedRenderable>& getItems() { return m_items; }

    void entityEntered(Entity* entity) override;
    void entityLeft(Entity* entity) override;

private:
    void renumberFrom(size_t position);

    std::vector<lang::Identifier> m_layers;
    std::vector<PositionedRenderable> m_items;
};

}  // namespace game
