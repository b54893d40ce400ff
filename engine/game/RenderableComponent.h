#pragma once

#include <string>

#include "engine/game/Component.h"
#include "engine/lang/Identifier.h"
#include "engine/lang/Property.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
class Shader;
}  // namespace gr

namespace game {

// The base of every component that draws: a layer ("layer", default
// "default") that cameras filter by, and an effect ("shader", a name under
// the context's shader path; "" for none). Renderables attach to the
// graphics system.
class RenderableComponent : public Component {
public:
    RenderableComponent();
    ~RenderableComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    static PropertyTable& classProperties();
    util::JSON describeProperties() const override;

    // Draws with the override effect when it is not null, else its own.
    virtual void render(gr::Context* context, gr::Shader* override) = 0;
    // The oriented box: a 2x3 affine in rows (unit axes, centre), then the
    // two half extents. False when there is none.
    virtual bool getBounds(float bounds[8], bool* valid) = 0;

    lang::Identifier getLayer() const { return m_layer.get(); }
    void setLayer(lang::Identifier layer) { m_layer.set(layer); }
    const std::string& getShaderName() const { return m_shaderName.get(); }
    void setShaderName(const std::string& name) { m_shaderName.set(name); }
    gr::Shader* getShader() const { return m_shader.get(); }

    // The effect of a name from scene data, loaded through the Host's
    // context; null (logged) for a name that is not a plain relative path or
    // when there is no context.
    static lang::Ptr<gr::Shader> loadShader(const std::string& name, const char* who);

private:
    void onLayerChanged(lang::Property<lang::Identifier>& p);
    void onShaderChanged(lang::Property<std::string>& p);

    lang::Property<lang::Identifier> m_layer;
    lang::Property<std::string> m_shaderName;
    lang::Ptr<gr::Shader> m_shader;
};

}  // namespace game
