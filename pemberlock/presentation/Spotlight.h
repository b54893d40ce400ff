#pragma once

#include <random>

#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

// Darkens the whole screen except a bright spot that wanders at random and
// is pulled back once it is more than half-way to an edge. The position is
// in clip units (-1 to 1 across the screen, y growing downwards). The
// effect "composite-spotlight" is loaded on GLES2 and GL2 renderers; on
// others the spot moves but draws nothing. Main thread only.
class Spotlight : public lang::Object {
public:
    explicit Spotlight(gr::Context* context);

    // Screen pixels to clip units over the context's size.
    void setPosition(float x, float y);
    // Moves the spot by its velocity, its velocity by its acceleration, and
    // picks the next acceleration.
    void update(float dt);
    // The darkening overlay: one full-screen primitive per effect pass,
    // after the 2D quads drawn so far.
    void draw();

    float getX() const { return m_x; }
    float getY() const { return m_y; }
    float getVelocityX() const { return m_vx; }
    float getVelocityY() const { return m_vy; }
    float getAccelerationX() const { return m_ax; }
    float getAccelerationY() const { return m_ay; }
    void setVelocity(float vx, float vy) {
        m_vx = vx;
        m_vy = vy;
    }
    gr::Shader* getShader() const { return m_shader.get(); }

private:
    float nextAcceleration(float position, float velocity);

    float m_x = 0, m_y = 0;
    float m_zero0 = 0, m_zero1 = 0;
    float m_vx = 0, m_vy = 0;
    float m_ax = 0, m_ay = 0;
    gr::Context* m_context;
    lang::Ptr<gr::Shader> m_shader;
    std::minstd_rand m_random;
};
