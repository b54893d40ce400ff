/*
 * Registers the component class during static initialisation and draws its sprite shifted from
 * pivot to centre. Property look-ups go through a table of this class's own, which the constructor
 * fills from the base component's properties. Rendering combines the entity's world transform, the
 * centring shift and the component's alpha into one draw call.
 */
#include "pemberlock/presentation/SpriteComponentCustom.h"

#include <cmath>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Sprite.h"
#include "engine/gr/Context.h"

namespace game {

// Constant-initialised, so the null is in place before the registration below runs and cannot
// overwrite anything afterwards.
const char* SpriteComponentCustom::TYPE_NAME = nullptr;

namespace {
// The comma expression discards the call's result and yields true; the variable exists so that the
// registration runs at start-up.
const bool registered = (registerComponentClass(SpriteComponentCustom::TYPE_NAME, "game::SpriteComponentCustom",
                                                &createComponent<SpriteComponentCustom>,
                                                {&SpriteComponent::TYPE_NAME, &GraphicsSystemComponent::TYPE_NAME,
                                                 &ResourceScope::TYPE_NAME}),
                         true);
}

SpriteComponentCustom::SpriteComponentCustom() {
    inheritProperties(SpriteComponent::classProperties());
}

SpriteComponentCustom::~SpriteComponentCustom() = default;

Component::PropertyTable& SpriteComponentCustom::getPropertiesImpl() const {
    // One table for all instances, built on the first call, so it does not depend on the order of
    // static initialisation.
    static PropertyTable table;
    return table;
}

const char* SpriteComponentCustom::getTypeName() const {
    return TYPE_NAME;
}

void SpriteComponentCustom::render(gr::Context* context, gr::Shader* override) {
    Sprite* sprite = getSprite();
    if (!sprite || !getEntity() || !context) return;
    Transform t = getEntity()->getWorldTransform();
    gr::Context::RenderState& state = context->getRenderState();
    if (std::fabs(state.alpha - m_alpha) > 1e-5f) state.alpha = m_alpha;
    // A sprite 64 wide with its pivot at 10 shifts by 10 - 32 = -22. Converting to float before
    // halving keeps the half pixel of odd sizes.
    const Transform centre =
        Transform::translation2D(static_cast<float>(sprite->getPivotX()) - static_cast<float>(sprite->getWidth()) * 0.5f,
                                 static_cast<float>(sprite->getPivotY()) - static_cast<float>(sprite->getHeight()) * 0.5f);
    t = t * centre;
    // A shader passed by the caller wins over the component's own.
    sprite->drawTransformed(context, t, getCorners(), override ? override : getShader(), nullptr);
}

}  // namespace game
