#pragma once

#include <cstdint>
#include <typeinfo>

#include "engine/game/RenderableArray.h"
#include "engine/game/SystemComponent.h"

namespace gr {
class Context;
}

namespace game {

// The system renderables and cameras attach to: cameras go into the Host's
// camera list (by depth), renderables into one master array in world
// order. On RENDER_MESSAGE every camera draws, in depth order.
class GraphicsSystemComponent : public SystemComponent {
public:
    static const char* TYPE_NAME;
    // Sprite components answer it with their bounds (a BoundsQuery*).
    static int32_t BOUNDS_MESSAGE;

    struct BoundsQuery {
        float bounds[8];
        bool valid = false;
    };

    GraphicsSystemComponent();
    const char* getTypeName() const override;

    // A camera joins the camera list; a renderable the master array (every
    // camera then rebuilds). Anything else is refused with a warning.
    void add(Component* c) override;
    void remove(Component* c) override;

    const RenderableArray& getRenderables() const { return m_renderables; }

    // Every camera of the Host's list, in order.
    void render(gr::Context* context);

private:
    void onRender(gr::Context* context);
    // c as a renderable, or null.
    RenderableComponent* renderableOf(Component* c);

    RenderableArray m_renderables;
    // The answer for the last class seen: the cast walks the class
    // hierarchy, and a scene's renderables are of a few classes.
    const std::type_info* m_lastClass = nullptr;
    bool m_lastClassRenderable = false;
};

}  // namespace game
