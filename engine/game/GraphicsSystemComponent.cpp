/*
 * Sorts attached components into the Host's camera list or one shared array of renderables, and
 * leaves the drawing to the cameras. After the array changes, updateAll is run over the Host's
 * cameras so that none goes on with an outdated selection. A frame arrives as RENDER_MESSAGE,
 * which onRender hands to render.
 */
#include "engine/game/GraphicsSystemComponent.h"

#include "engine/game/CameraComponent.h"
#include "engine/game/CameraList.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Host.h"
#include "engine/game/RenderableComponent.h"
#include "engine/game/SceneLog.h"
#include "engine/lang/event/Event.h"

namespace game {

const char* GraphicsSystemComponent::TYPE_NAME = nullptr;

namespace {
// The comma operator turns the call into a bool, so registration runs while this unit's statics
// are initialised. CameraComponent's name goes in by address, because the order of initialisation
// between units is not fixed.
const bool registered =
    (registerComponentClass(GraphicsSystemComponent::TYPE_NAME, "game::GraphicsSystemComponent",
                            &createComponent<GraphicsSystemComponent>, {&CameraComponent::TYPE_NAME}),
     true);
}

int32_t GraphicsSystemComponent::BOUNDS_MESSAGE = lang::event::detail::newEventId();

GraphicsSystemComponent::GraphicsSystemComponent() : m_renderables("ALL_LAYERS") {
    registerHandler<gr::Context*>(RENDER_MESSAGE, this, &GraphicsSystemComponent::onRender);
}

const char* GraphicsSystemComponent::getTypeName() const {
    return TYPE_NAME;
}

void GraphicsSystemComponent::add(Component* c) {
    if (Component::isKind<CameraComponent>(c)) {
        addCamera(Host::getCameras(), static_cast<CameraComponent*>(c));
        return;
    }
    RenderableComponent* r = renderableOf(c);
    if (!r) {
        // A null c ends here too, since renderableOf answers null for it.
        GAME_LOG("GraphicsSystemComponent", lang::log::LEVEL_WARNING,
                 "Component of type %s is not renderable and is not drawn", c ? c->getTypeName() : "(null)");
        return;
    }
    m_renderables.insert(r);
    updateAll(Host::getCameras());
}

void GraphicsSystemComponent::remove(Component* c) {
    if (Component::isKind<CameraComponent>(c)) {
        auto* camera = static_cast<CameraComponent*>(c);
        removeCamera(Host::getCameras(), camera);
        // Drawn directly after this, it must not use renderables it no
        // longer hears about.
        camera->setDirty();
        return;
    }
    RenderableComponent* r = renderableOf(c);
    // Something add refused was not inserted, so there is nothing to undo and no second warning.
    if (!r) return;
    m_renderables.remove(r);
    updateAll(Host::getCameras());
}

RenderableComponent* GraphicsSystemComponent::renderableOf(Component* c) {
    if (!c) return nullptr;
    const std::type_info* type = &typeid(*c);
    // Only the pointers are compared: a second type_info object for the same class would merely
    // cost another cast. A refusal is remembered as well, so a run of one class, renderable or
    // not, costs a single dynamic_cast.
    if (type != m_lastClass) {
        auto* r = dynamic_cast<RenderableComponent*>(c);
        m_lastClass = type;
        m_lastClassRenderable = r != nullptr;
        return r;
    }
    // Of a class seen to be renderable: c is the component part of a
    // renderable, which a static cast reaches.
    return m_lastClassRenderable ? static_cast<RenderableComponent*>(c) : nullptr;
}

void GraphicsSystemComponent::render(gr::Context* context) {
    // A copy: a camera's drawing may not change the list under the loop.
    const std::vector<CameraComponent*> cameras = Host::getCameras();
    for (CameraComponent* camera : cameras) camera->render(context);
}

void GraphicsSystemComponent::onRender(gr::Context* context) {
    render(context);
}

}  // namespace game
