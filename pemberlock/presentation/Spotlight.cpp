/*
 * Moves a spot by a random walk and draws it as a shader overlay. The constructor settles whether
 * there is a shader at all; without one, draw returns at once while update keeps the spot moving.
 * Position, velocity and acceleration carry over between updates, and draw hands the shader the
 * latest position.
 */
#include "pemberlock/presentation/Spotlight.h"

#include "engine/gr/LockScope.h"
#include "engine/gr/Primitive.h"
#include "engine/gr/VertexFormat.h"
#include "engine/math/float3.h"
#include "pemberlock/presentation/GameEffects.h"

Spotlight::Spotlight(gr::Context* context) : m_context(context), m_random(std::random_device()()) {
    if (!context) return;
    const int platform = context->getPlatformType();
    if (platform == gr::Context::PLATFORM_GLES2 || platform == gr::Context::PLATFORM_GL2)
        m_shader = GameEffects::load(*context, "composite-spotlight");
}

// With a width of 800, x = 600 gives (600 - 400) / 400 = 0.5. Velocity and acceleration are kept,
// so the spot drifts on from its new place.
void Spotlight::setPosition(float x, float y) {
    if (!m_context) return;
    const float hw = float(m_context->getWidth()) / 2, hh = float(m_context->getHeight()) / 2;
    // A context without area leaves the spot at the centre rather than at infinity.
    m_x = hw > 0 ? (x - hw) / hw : 0;
    m_y = hh > 0 ? (y - hh) / hh : 0;
}

float Spotlight::nextAcceleration(float position, float velocity) {
    const float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(m_random);
    // Past half-way and still moving outwards, the position is subtracted: at 0.8 the result lies
    // between -1.3 and -0.3, so it always points back inwards.
    if ((position > 0.5f && velocity > 0) || (position < -0.5f && velocity < 0)) return (r - 0.5f) - position;
    return r - 0.5f;
}

void Spotlight::update(float dt) {
    // The order matters: each step uses the values from the previous update, so a newly picked
    // acceleration first shows in the position two updates later.
    m_x += m_vx * dt;
    m_y += m_vy * dt;
    m_vx += m_ax * dt;
    m_vy += m_ay * dt;
    m_ax = nextAcceleration(m_x, m_vx);
    m_ay = nextAcceleration(m_y, m_vy);
}

void Spotlight::draw() {
    if (!m_context || !m_shader) return;
    m_context->flush();
    GameEffects::setMatrices(*m_context, *m_shader);
    m_shader->setVector("SPOTLIGHT_POSITION", math::float4(m_x, m_y, m_zero0, m_zero1));
    const float w = float(m_context->getWidth()), h = float(m_context->getHeight());
    const math::float3 corners[6] = {{-w, -h, 0}, {w, -h, 0}, {-w, h, 0}, {-w, h, 0}, {w, -h, 0}, {w, h, 0}};
    gr::VertexFormat format;
    format.setPosition(gr::VertexFormat::FLOAT3);
    gr::Primitive* primitive =
        m_context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, format, 6, 0);
    {
        gr::LockScope lock(primitive, gr::ContextObject::LOCK_WRITE);
        primitive->setVertexData(gr::VertexFormat::DT_POSITION, 0, corners, gr::VertexFormat::FLOAT3, 6);
        primitive->setVertexBegin(0);
        primitive->setVertexEnd(6);
    }
    GameEffects::drawPasses(*m_shader, *primitive);
}
