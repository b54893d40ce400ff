#pragma once

#include "engine/game/SpriteComponent.h"

namespace game {

// The engine's sprite component with an alpha of its own, drawn centred on
// the sprite: the sprite's centre, not its pivot, sits at the origin (with
// the default anchor). Drawing writes the alpha into the context's render
// state and leaves it there.
class SpriteComponentCustom : public SpriteComponent {
public:
    static const char* TYPE_NAME;  // "game::SpriteComponentCustom"

    SpriteComponentCustom();
    ~SpriteComponentCustom() override;

    PropertyTable& getPropertiesImpl() const override;
    const char* getTypeName() const override;
    void render(gr::Context* context, gr::Shader* override) override;

    float getAlpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha; }

private:
    float m_alpha = 1.0f;
};

}  // namespace game
