#pragma once

#include <string>

#include "engine/game/Anchor.h"
#include "engine/game/GamePropertyTypes.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/RenderableComponent.h"
#include "engine/lang/Property.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float2.h"

namespace game {

class Sprite;

// Shows one sprite at its entity's world transform, placed around the
// entity's origin by an anchor ("anchor", default VPIVOT/HPIVOT). The
// sprite is named ("sprite") and found in the nearest resource scope, or set
// directly. A name that no scope answers yet (a scene still being loaded) is
// kept and looked up again when the component enters the world.
class SpriteComponent : public RenderableComponent {
public:
    static const char* TYPE_NAME;

    SpriteComponent();
    ~SpriteComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    static PropertyTable& classProperties();
    util::JSON describeProperties() const override;
    void onAttach() override;
    const char* getTypeName() const override;

    void render(gr::Context* context, gr::Shader* override) override;
    bool getBounds(float bounds[8], bool* valid) override;

    // Stores the sprite (counted), names it in "sprite" ("" for null) and
    // places the corners by the anchor.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return m_sprite.get(); }
    const std::string& getSpriteName() const { return m_spriteName.get(); }
    void setSpriteName(const std::string& name) { m_spriteName.set(name); }
    Anchor getAnchor() const { return m_anchor.get(); }
    void setAnchor(const Anchor& anchor) { m_anchor.set(anchor); }
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, relative to
    // the entity's origin.
    const math::float2* getCorners() const { return m_corners; }
    void updateCorners(const Anchor& anchor);

private:
    void onSpriteChanged(lang::Property<std::string>& p);
    void onAnchorChanged(lang::Property<Anchor>& p);
    void onBounds(GraphicsSystemComponent::BoundsQuery* query);
    void resolve();

    lang::Property<std::string> m_spriteName;
    lang::Property<Anchor> m_anchor;
    lang::Ptr<Sprite> m_sprite;
    math::float2 m_corners[4];
    bool m_settingSprite = false;
};

}  // namespace game
