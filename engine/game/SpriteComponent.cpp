/*
 * Draws one sprite at an entity's world transform and reports its bounds. The sprite arrives
 * either directly through setSprite or by name, when a change of the "sprite" property triggers a
 * lookup in the resource scope; a name not found is tried again on attach. Both routes end in
 * updateCorners, which caches the anchored rectangle around the origin, and render only passes
 * that cache on. Anything that changes the sprite or the anchor must therefore refresh the
 * corners.
 */
#include "engine/game/SpriteComponent.h"

#include <cmath>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Sprite.h"
#include "engine/math/float2x3.h"
#include "engine/util/JSON.h"

namespace game {

const char* SpriteComponent::TYPE_NAME = nullptr;

namespace {
// The comma expression lets a constant's initialiser make the call during static initialisation.
// The required types are passed as addresses of their names, not as values, because statics in
// different source files are initialised in no fixed order.
const bool registered =
    (registerComponentClass(SpriteComponent::TYPE_NAME, "game::SpriteComponent", &createComponent<SpriteComponent>,
                            {&GraphicsSystemComponent::TYPE_NAME, &ResourceScope::TYPE_NAME}),
     true);
}

SpriteComponent::SpriteComponent() {
    // The corners collapse to the origin until a sprite is placed.
    for (math::float2& c : m_corners) c = math::float2(0, 0);
    inheritProperties(RenderableComponent::classProperties());
    registerNotifiedProperty("sprite", m_spriteName, std::string(), this, &SpriteComponent::onSpriteChanged);
    registerNotifiedProperty("anchor", m_anchor, Anchor(), this, &SpriteComponent::onAnchorChanged);
    requireSystem("game::GraphicsSystemComponent");
    registerHandler<GraphicsSystemComponent::BoundsQuery*>(GraphicsSystemComponent::BOUNDS_MESSAGE, this,
                                                           &SpriteComponent::onBounds);
}

SpriteComponent::~SpriteComponent() = default;

SpriteComponent::PropertyTable& SpriteComponent::classProperties() {
    // One table for the whole class, created on first use, so it exists however early another
    // static asks for it.
    static PropertyTable table;
    return table;
}

SpriteComponent::PropertyTable& SpriteComponent::getPropertiesImpl() const {
    return classProperties();
}

const char* SpriteComponent::getTypeName() const {
    return TYPE_NAME;
}

util::JSON SpriteComponent::describeProperties() const {
    util::JSON d = RenderableComponent::describeProperties();
    d["sprite"]["prettyname"] = "Sprite";
    d["sprite"]["type"] = "Sprite";
    d["sprite"]["datatype"] = "String";
    return d;
}

void SpriteComponent::setSprite(Sprite* sprite) {
    // Stored before the name is set, so the sprite is in place when the property notifies.
    m_sprite = sprite;
    // Naming the sprite given is no request to look one up.
    m_settingSprite = true;
    // Clears the flag on every way out, including an exception from set; left true, it would make
    // later name changes do nothing.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_settingSprite};
    m_spriteName.set(sprite ? sprite->getName() : std::string());
    // Needed here because onSpriteChanged returned early and did not place the corners.
    updateCorners(m_anchor.get());
}

void SpriteComponent::resolve() {
    const std::string& name = m_spriteName.get();
    if (name.empty()) {
        // An empty name is a request for no sprite, and the old one is let go.
        m_sprite = nullptr;
        return;
    }
    ResourceScope* scope = ResourceScope::of(getEntity());
    Sprite* found = scope ? scope->findSprite(name) : nullptr;
    if (found) {
        setSprite(found);
    } else {
        // Kept by name: the scope may be reachable once the entity is linked.
        m_sprite = nullptr;
    }
}

void SpriteComponent::onSpriteChanged(lang::Property<std::string>&) {
    // True only while setSprite writes the name. Without this return, a sprite that is in no scope
    // would be looked up by name and dropped again.
    if (m_settingSprite) return;
    resolve();
    updateCorners(m_anchor.get());
}

void SpriteComponent::onAnchorChanged(lang::Property<Anchor>& p) {
    updateCorners(p.get());
}

void SpriteComponent::onAttach() {
    // A sprite set directly is left alone; only a name still without its sprite is looked up. On
    // success setSprite also places the corners.
    if (!m_sprite && !m_spriteName.get().empty()) resolve();
}

namespace {

// Where an axis of size and pivot starts and ends around the origin, by
// where the anchor puts it (0 start, 1 centre, 2 end, 3 pivot); false for
// any other value.
bool span(int where, int size, int pivot, float& from, float& to) {
    switch (where) {
    case 0:
        from = 0, to = static_cast<float>(size);
        return true;
    case 1:
        from = -static_cast<float>(size) * 0.5f, to = static_cast<float>(size) * 0.5f;
        return true;
    case 2:
        from = static_cast<float>(-size), to = 0;
        return true;
    case 3:
        from = static_cast<float>(-pivot), to = static_cast<float>(size - pivot);
        return true;
    default:
        return false;
    }
}

}  // namespace

void SpriteComponent::updateCorners(const Anchor& anchor) {
    // Without a sprite there is no size to place; the old corners stay, which is harmless as
    // render draws nothing then.
    if (!m_sprite) return;
    // BASELINE is placed like VPIVOT.
    const int vertical = anchor.vertical == Anchor::VPIVOT ? Anchor::BASELINE : anchor.vertical;
    float top, bottom, left, right;
    // Each axis is placed by itself, so an unknown anchor value leaves just that axis at its
    // former corners.
    if (span(vertical, m_sprite->getHeight(), m_sprite->getPivotY(), top, bottom)) {
        m_corners[0].y = m_corners[1].y = top;
        m_corners[2].y = m_corners[3].y = bottom;
    }
    if (span(anchor.horizontal, m_sprite->getWidth(), m_sprite->getPivotX(), left, right)) {
        m_corners[0].x = m_corners[2].x = left;
        m_corners[1].x = m_corners[3].x = right;
    }
}

void SpriteComponent::render(gr::Context* context, gr::Shader* override) {
    if (!m_sprite || !getEntity()) return;
    // The corners are in the entity's space and are transformed on each draw, so moving the entity
    // needs no update here. An override shader wins over the component's own.
    m_sprite->drawTransformed(context, getEntity()->getWorldTransform(), m_corners, override ? override : getShader(),
                              nullptr);
}

// Fills a 2 by 3 matrix with unit axes and the centre as its translation, followed by the two half
// extents. On false neither bounds nor valid is written.
bool SpriteComponent::getBounds(float bounds[8], bool* valid) {
    if (!m_sprite || !getEntity()) return false;
    const int w = m_sprite->getWidth(), h = m_sprite->getHeight();
    const Transform& world = getEntity()->getWorldTransform();
    // Takes the 2D part of the world transform, leaving out the depth row and column.
    math::float2x3 m{{world(0, 0), world(0, 1), world(0, 3), world(1, 0), world(1, 1), world(1, 3)}};
    const float cx = static_cast<float>(w) * 0.5f - static_cast<float>(m_sprite->getPivotX());
    const float cy = static_cast<float>(h) * 0.5f - static_cast<float>(m_sprite->getPivotY());
    const math::float2x3 centre{{1, 0, cx, 0, 1, cy}};
    const math::float2x3 r = math::mulAffine2x3(m, centre);
    const float a = r[0], b = r[1], tx = r[2], c = r[3], d = r[4], ty = r[5];
    // The lengths of the matrix's columns are the scales. They are divided out of the axes and
    // moved into the half extents: width 40 at scale 2 gives 40.
    const float sx = std::sqrt(a * a + c * c), sy = std::sqrt(b * b + d * d);
    const float out[8] = {a / sx, b / sy, tx, c / sx, d / sy, ty, static_cast<float>(w) * 0.5f * sx,
                          static_cast<float>(h) * 0.5f * sy};
    for (int i = 0; i < 8; ++i) bounds[i] = out[i];
    if (valid) *valid = true;
    return true;
}

void SpriteComponent::onBounds(GraphicsSystemComponent::BoundsQuery* query) {
    // The result can be ignored, as query->valid is set only on success and otherwise keeps what
    // the sender put there.
    if (query) getBounds(query->bounds, &query->valid);
}

}  // namespace game
