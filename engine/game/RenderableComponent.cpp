/*
 * Gives a component its layer and shader as registered properties and reacts when they change. A
 * new layer is passed on to the host's cameras, while a new shader name goes through loadShader,
 * whose result replaces the held shader. Loading checks the name first and then needs a context
 * from Host, so a shader named before the context exists ends up null.
 */
#include "engine/game/RenderableComponent.h"

#include "engine/game/CameraList.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Host.h"
#include "engine/game/SceneLog.h"
#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"

namespace game {

namespace {

// The value is unused; the initialiser is there to run reportLoadedComponents during static
// initialisation.
const bool reported = (reportLoadedComponents({}), true);

// A name inside the shader folder: no absolute path, no ".." segment, no NUL.
bool isPlainRelative(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    // Whole segments are compared: "fx/../a" is refused at its second segment, while "a..b"
    // passes. After a trailing slash start equals the size, which compare still accepts as an
    // empty segment.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

RenderableComponent::RenderableComponent() {
    inheritProperties(Component::classProperties());
    registerNotifiedProperty("layer", m_layer, lang::Identifier("default"), this,
                             &RenderableComponent::onLayerChanged);
    registerNotifiedProperty("shader", m_shaderName, std::string(), this, &RenderableComponent::onShaderChanged);
    requireSystem("game::GraphicsSystemComponent");
}

RenderableComponent::~RenderableComponent() {
    m_shader = nullptr;
}

// One table serves all instances; the values stay in each object and are reached through the
// recorded offsets.
RenderableComponent::PropertyTable& RenderableComponent::classProperties() {
    static PropertyTable table;
    return table;
}

RenderableComponent::PropertyTable& RenderableComponent::getPropertiesImpl() const {
    return classProperties();
}

// The keys repeat the names registered in the constructor and must change with them.
util::JSON RenderableComponent::describeProperties() const {
    util::JSON d;
    d["layer"]["prettyname"] = "Layer";
    d["layer"]["type"] = "Layer";
    d["layer"]["datatype"] = "String";
    d["shader"]["prettyname"] = "Shader";
    d["shader"]["type"] = "Shader";
    d["shader"]["datatype"] = "String";
    return d;
}

// An empty name means no shader and gives null without a log line; the other refusals log under
// the tag who.
lang::Ptr<gr::Shader> RenderableComponent::loadShader(const std::string& name, const char* who) {
    if (name.empty()) return nullptr;
    if (!isPlainRelative(name)) {
        GAME_LOG(who, lang::log::LEVEL_WARNING, "Shader name \"%s\" refused: not a path inside the shader folder",
                 name.c_str());
        return nullptr;
    }
    gr::Context* context = Host::getContext();
    if (!context) {
        GAME_LOG(who, lang::log::LEVEL_WARNING, "Shader \"%s\" not loaded: the scene has no context", name.c_str());
        return nullptr;
    }
    return lang::Ptr<gr::Shader>(context->getShader(context->getShaderPath() + "/" + name, 0));
}

// RenderableArray tests a layer only when items are put in, so a filled list does not notice the
// change by itself.
void RenderableComponent::onLayerChanged(lang::Property<lang::Identifier>&) {
    updateAll(Host::getCameras());
}

// A name that is empty or refused also replaces the old shader, with null.
void RenderableComponent::onShaderChanged(lang::Property<std::string>& p) {
    m_shader = loadShader(p.get(), "RenderableComponent");
}

}  // namespace game
