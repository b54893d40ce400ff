#include "engine/game/RenderableArray.h"

#include <algorithm>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/RenderableComponent.h"

namespace game {

namespace {

const bool reported = (reportLoadedComponents({}), true);

int32_t worldIndexOf(const RenderableComponent* r) {
    const Entity* e = r->getEntity();
    return e ? e->getWorldIndex() : 0;
}

}  // namespace

RenderableArray::RenderableArray(const std::string& layer) : m_layers{lang::Identifier(layer)} {}

lang::Identifier RenderableArray::allLayers() {
    static const lang::Identifier all("ALL_LAYERS");
    return all;
}

bool RenderableArray::accepts(lang::Identifier layer) const {
    const lang::Identifier all = allLayers();
    for (const lang::Identifier& l : m_layers)
        if (l == all || l == layer) return true;
    return false;
}

void RenderableArray::renumberFrom(size_t position) {
    for (size_t i = position; i < m_items.size(); ++i) m_items[i].position = static_cast<int32_t>(i);
}

void RenderableArray::insert(RenderableComponent* r) {
    if (!r || !accepts(r->getLayer())) return;
    // The items are in world order, so the first item of a later entity is
    // found by binary search; appending (the common case) costs nothing more.
    const int32_t w = worldIndexOf(r);
    auto at = m_items.end();
    if (!m_items.empty() && worldIndexOf(m_items.back().renderable) > w) {
        at = std::upper_bound(m_items.begin(), m_items.end(), w, [](int32_t index, const PositionedRenderable& item) {
            return index < worldIndexOf(item.renderable);
        });
    }
    const size_t position = static_cast<size_t>(at - m_items.begin());
    m_items.insert(at, PositionedRenderable{0, r});
    renumberFrom(position);
}

void RenderableArray::remove(RenderableComponent* r) {
    // The last item first: a subtree leaving the world goes from its end,
    // and a binary search would chase an entity pointer at every step.
    if (!m_items.empty() && m_items.back().renderable == r) {
        m_items.pop_back();
        return;
    }
    // The items of r's entity sit together where its world index says; any
    // other place is searched as a last resort.
    const int32_t w = worldIndexOf(r);
    auto first = std::lower_bound(m_items.begin(), m_items.end(), w, [](const PositionedRenderable& item, int32_t index) {
        return worldIndexOf(item.renderable) < index;
    });
    auto it = first;
    while (it != m_items.end() && it->renderable != r && worldIndexOf(it->renderable) == w) ++it;
    if (it == m_items.end() || it->renderable != r) {
        it = std::find_if(m_items.begin(), m_items.end(),
                          [r](const PositionedRenderable& item) { return item.renderable == r; });
        if (it == m_items.end()) return;
    }
    const size_t position = static_cast<size_t>(it - m_items.begin());
    m_items.erase(it);
    renumberFrom(position);
}

void RenderableArray::setLayers(const std::vector<lang::Identifier>& layers,
                                const std::vector<PositionedRenderable>& source) {
    m_layers = layers;
    for (const PositionedRenderable& item : source)
        if (accepts(item.renderable->getLayer())) m_items.push_back(item);
}

void RenderableArray::entityEntered(Entity* entity) {
    for (Entity* e = entity; e; e = Entity::nextInPreOrder(e, entity))
        for (const auto& c : e->getComponents())
            if (auto* r = dynamic_cast<RenderableComponent*>(c.get())) insert(r);
}

void RenderableArray::entityLeft(Entity* entity) {
    for (Entity* e = entity; e; e = Entity::nextInPreOrder(e, entity))
        for (const auto& c : e->getComponents())
            if (auto* r = dynamic_cast<RenderableComponent*>(c.get())) remove(r);
}

}  // namespace game
