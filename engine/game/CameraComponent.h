#pragma once

#include <cstdint>
#include <vector>

#include "engine/game/Component.h"
#include "engine/game/GamePropertyTypes.h"
#include "engine/game/RenderableArray.h"
#include "engine/lang/Identifier.h"
#include "engine/lang/Property.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float4x4.h"

namespace gr {
class Context;
class Shader;
}  // namespace gr

namespace game {

// Turns part of the scene into pixels: looks from its entity's world
// transform with one of three projections and draws the renderables of its
// layers, larger local z first, equal z in world order. Attached cameras sit
// in the Host's camera list by ascending "depth".
class CameraComponent : public Component {
public:
    static const char* TYPE_NAME;

    enum ProjectionType : int32_t { PERSPECTIVE = 0, IDENTITY = 1, CUSTOM = 2 };

    CameraComponent();
    ~CameraComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    static PropertyTable& classProperties();
    util::JSON describeProperties() const override;
    // Throws lang::Exception "Camera layers not set" without layers.
    void onAttach() override;
    const char* getTypeName() const override;

    // Sets view and projection, rebuilds the list when dirty, draws every
    // renderable with the camera's effect. A disabled camera does nothing;
    // so does one whose transform cannot be inverted (reported once).
    void render(gr::Context* context);
    // The view (inverse of the world transform) and the projection. False,
    // with the context untouched, when the transform is singular.
    bool applyToContext(gr::Context* context);
    void setDirty() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    const RenderableArray& getRenderables() const { return m_renderables; }

    const std::vector<lang::Identifier>& getLayers() const { return m_layers.get(); }
    void setLayers(const std::vector<lang::Identifier>& layers) { m_layers.set(layers); }
    float getDepth() const { return m_depth.get(); }
    void setDepth(float depth) { m_depth.set(depth); }
    const std::string& getShaderName() const { return m_shaderName.get(); }
    void setShaderName(const std::string& name) { m_shaderName.set(name); }
    gr::Shader* getShader() const { return m_shaderEffect.get(); }
    ProjectionType getProjectionType() const { return m_projectionType.get(); }
    void setProjectionType(ProjectionType t) { m_projectionType.set(t); }
    bool isEnabled() const { return m_enabled.get(); }
    void setEnabled(bool on) { m_enabled.set(on); }
    void setPerspective(float fov, float front, float back, float aspect);
    void setProjectionMatrix(const math::float4x4& m) { m_projtm.set(m); }

private:
    void onLayersChanged(lang::Property<std::vector<lang::Identifier>>& p);
    void onDepthChanged(lang::Property<float>& p);
    void onShaderChanged(lang::Property<std::string>& p);
    void rebuild();

    lang::Property<std::vector<lang::Identifier>> m_layers;
    lang::Property<float> m_depth;
    lang::Property<std::string> m_shaderName;
    lang::Property<ProjectionType> m_projectionType;
    lang::Property<bool> m_enabled;
    lang::Property<float> m_aspect;
    lang::Property<float> m_fov;
    lang::Property<float> m_front;
    lang::Property<float> m_back;
    lang::Property<math::float4x4> m_projtm;
    bool m_dirty = false;
    bool m_singularReported = false;
    RenderableArray m_renderables;
    lang::Ptr<gr::Shader> m_shaderEffect;
};

}  // namespace game

namespace lang {
TESSEL_PROPERTY_TYPE_NAME(game::CameraComponent::ProjectionType, "game::CameraComponent::ProjectionType");
}
