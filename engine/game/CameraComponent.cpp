/*
 * Implements a camera that draws a cached, sorted list of renderables picked by layer. Changing a
 * property may trigger a handler: layers mark the list dirty, depth re-sorts the Host's cameras,
 * and the shader name loads another effect. Rendering applies the view and projection first,
 * rebuilds the list if it is dirty, then draws it. Scene changes therefore reach a camera's list
 * only once its dirty flag has been set.
 */
#include "engine/game/CameraComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/game/CameraList.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Host.h"
#include "engine/game/PropertyConverters.h"
#include "engine/game/RenderableComponent.h"
#include "engine/game/SceneLog.h"
#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Exception.h"
#include "engine/util/JSON.h"

namespace game {

// Null is a constant initialiser, so it is in place before the registration below runs and cannot
// overwrite what that stores.
const char* CameraComponent::TYPE_NAME = nullptr;

namespace {

// Scene data names the projection by its number.
void convertProjectionType(lang::PropertyObject& object, int32_t offset, const util::JSON& value,
                           const std::string&) {
    // The offset counts bytes from the start of the object, hence the arithmetic on char*. The
    // cast holds only for a property of exactly this type, which is why the converter is
    // registered under that type's name.
    auto& p = *reinterpret_cast<lang::Property<CameraComponent::ProjectionType>*>(reinterpret_cast<char*>(&object) +
                                                                                  offset);
    // The number is not checked against the enum; applyToContext leaves the projection alone for
    // values it does not know.
    p.set(static_cast<CameraComponent::ProjectionType>(value.getInt()));
}

// The comma expression exists for its side effects: both registrations run during static
// initialisation, and the variable just ends up true.
const bool registered =
    (registerComponentClass(CameraComponent::TYPE_NAME, "game::CameraComponent", &createComponent<CameraComponent>,
                            {&GraphicsSystemComponent::TYPE_NAME}),
     PropertyConverters::add(lang::PropertyTypeName<CameraComponent::ProjectionType>::value, &convertProjectionType),
     true);

void describe(util::JSON& d, const char* member, const char* pretty, const char* type, const char* datatype) {
    d[member]["prettyname"] = pretty;
    d[member]["type"] = type;
    d[member]["datatype"] = datatype;
}

}  // namespace

// Only layers, depth and shader have handlers, because they feed state kept elsewhere. The other
// values are read afresh on each render, so changing them needs no further work.
CameraComponent::CameraComponent() : m_renderables("") {
    inheritProperties(Component::classProperties());
    registerNotifiedProperty("layers", m_layers, std::vector<lang::Identifier>(), this,
                             &CameraComponent::onLayersChanged);
    registerNotifiedProperty("depth", m_depth, -1.0f, this, &CameraComponent::onDepthChanged);
    registerNotifiedProperty("shader", m_shaderName, std::string(), this, &CameraComponent::onShaderChanged);
    registerNotifiedProperty("projectionType", m_projectionType, IDENTITY);
    registerNotifiedProperty("enabled", m_enabled, true);
    registerNotifiedProperty("aspect", m_aspect, 1.33f);
    registerNotifiedProperty("fov", m_fov, 60.0f);
    registerNotifiedProperty("front", m_front, 0.5f);
    registerNotifiedProperty("back", m_back, 100.0f);
    registerNotifiedProperty("projtm", m_projtm, math::float4x4(1.0f));
    requireSystem("game::GraphicsSystemComponent");
}

CameraComponent::~CameraComponent() {
    m_shaderEffect = nullptr;
}

// A local static is built on first use, so the table is ready even when another file's static
// initialiser asks for it. All cameras share it.
CameraComponent::PropertyTable& CameraComponent::classProperties() {
    static PropertyTable table;
    return table;
}

CameraComponent::PropertyTable& CameraComponent::getPropertiesImpl() const {
    return classProperties();
}

const char* CameraComponent::getTypeName() const {
    return TYPE_NAME;
}

// Leaves the projection type alone: with the default IDENTITY these values have no effect until
// the type is PERSPECTIVE.
void CameraComponent::setPerspective(float fov, float front, float back, float aspect) {
    m_fov.set(fov);
    m_front.set(front);
    m_back.set(back);
    m_aspect.set(aspect);
}

// The result depends on the current projection type: the matrix is listed only for CUSTOM, and the
// four lens values only for PERSPECTIVE.
util::JSON CameraComponent::describeProperties() const {
    util::JSON d;
    describe(d, "depth", "Depth", "Float", "Float");
    describe(d, "projectiontype", "Projection Type", "Enum", "Int");
    describe(d, "layers", "Layers", "StringArray", "StringArray");
    describe(d, "shader", "Shader", "String", "String");
    if (m_projectionType.get() == CUSTOM) describe(d, "projtm", "Projtm", "Float4x4", "FloatMatrix");
    if (m_projectionType.get() == PERSPECTIVE) {
        describe(d, "aspect", "Aspect", "Float", "Float");
        describe(d, "fov", "Fov", "Float", "Float");
        describe(d, "front", "Front", "Float", "Float");
        describe(d, "back", "Back", "Float", "Float");
    }
    return d;
}

// Layers must be set before the camera is attached. The list is left for the first render to
// build.
void CameraComponent::onAttach() {
    if (m_layers.get().empty()) throw lang::Exception(lang::Format("Camera layers not set"));
    m_dirty = true;
}

void CameraComponent::onLayersChanged(lang::Property<std::vector<lang::Identifier>>&) {
    m_dirty = true;
}

void CameraComponent::onDepthChanged(lang::Property<float>&) {
    sortCameras(Host::getCameras());
}

void CameraComponent::onShaderChanged(lang::Property<std::string>& p) {
    m_shaderEffect = RenderableComponent::loadShader(p.get(), "CameraComponent");
}

bool CameraComponent::applyToContext(gr::Context* context) {
    Entity* e = getEntity();
    const Transform world = e ? e->getWorldTransform() : Transform();
    const math::float4x4 view = math::inverse(math::float4x4(world.m));
    // Singularity is judged by the result: one infinite or NaN element among the 16 rejects the
    // view before the context is touched.
    const bool finite = std::all_of(view.m, view.m + 16, [](float v) { return std::isfinite(v); });
    if (!finite) {
        if (!m_singularReported) {
            GAME_LOG("CameraComponent", lang::log::LEVEL_WARNING,
                     "Camera on entity \"%s\" has a transform without inverse and draws nothing",
                     e ? e->getName().c_str() : "");
        }
        m_singularReported = true;
        return false;
    }
    // Clearing the flag here allows a new warning if the transform recovers and later fails again.
    m_singularReported = false;
    context->setViewTransform(view);
    switch (m_projectionType.get()) {
    case PERSPECTIVE:
        context->setPerspectiveProjection(m_fov.get(), m_front.get(), m_back.get(), m_aspect.get());
        break;
    case IDENTITY:
        context->resetProjectionTransform();
        break;
    case CUSTOM:
        context->setProjectionTransform(m_projtm.get());
        break;
    // Any other number keeps the projection the context already has, and the camera still draws.
    default:
        break;
    }
    return true;
}

// Without a graphics system the list stays empty, and since the flag is cleared anyway, it remains
// so until the camera is marked dirty again.
void CameraComponent::rebuild() {
    m_renderables.clear();
    auto* graphics = dynamic_cast<GraphicsSystemComponent*>(Host::getSystem("game::GraphicsSystemComponent"));
    if (graphics) {
        m_renderables.clear();
        m_renderables.setLayers(m_layers.get(), graphics->getRenderables().getItems());
    }
    auto& items = m_renderables.getItems();
    // Element (2, 3) is the z translation of the entity's own transform, so a parent's z does not
    // count. Stability keeps equal depths in order: z values 5, 1, 5 become first 5, second 5, 1.
    // A renderable without an entity counts as z 0.
    std::stable_sort(items.begin(), items.end(),
                     [](const RenderableArray::PositionedRenderable& a, const RenderableArray::PositionedRenderable& b) {
                         const Entity* ea = a.renderable->getEntity();
                         const Entity* eb = b.renderable->getEntity();
                         const float za = ea ? ea->getTransform()(2, 3) : 0.0f;
                         const float zb = eb ? eb->getTransform()(2, 3) : 0.0f;
                         return za > zb;
                     });
    m_dirty = false;
}

// A disabled or singular camera returns before the rebuild and stays dirty, so the work waits
// until it can draw. The effect passed on is null when none is loaded.
void CameraComponent::render(gr::Context* context) {
    if (!m_enabled.get() || !context) return;
    if (!applyToContext(context)) return;
    if (m_dirty) rebuild();
    const auto& items = m_renderables.getItems();
    for (size_t i = 0; i < items.size(); ++i) items[i].renderable->render(context, m_shaderEffect.get());
}

}  // namespace game
