/*
 * Keeps what a scene asks of its graphics context in plain lists and matrices that a test can read
 * afterwards. An image from makeImage takes the context it is drawn with, adds a quad to it and
 * appends a line to the same call list that the shader requests and transform changes go to, so
 * their order relative to each other can be checked. Shaders carry their requested name, which is
 * how a recorded quad can tell its shader. The lists only grow unless a test clears them, and an
 * image must be drawn with this context and no other.
 */
#pragma once

// A stand-in gr::Context for scene tests: it records the calls the scene
// makes (transforms set, effects asked for, quads drawn) and draws nothing.
// Images made with makeImage record their quads with their label.
#include <string>
#include <vector>

#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/gr/Shader.h"
#include "engine/gr/Texture.h"

namespace game::testing {

// The name is all that is kept. Parameters are thrown away and their getters return zeros or null,
// so code that reads back a value it has set gets a different one here.
class RecordingShader : public gr::Shader {
public:
    explicit RecordingShader(const std::string& name) : m_name(name) {}
    Shader* clone() const override { return new RecordingShader(m_name); }
    // Every technique is accepted, so code that falls back to another when one is missing never
    // takes that path under this context.
    bool setTechnique(const char*) override { return true; }
    bool hasTechnique(const char*) const override { return true; }
    void setTexture(const char*, gr::BaseTexture*) override {}
    void setMatrix(const char*, const math::float4x4&) override {}
    void setMatrixArray(ParamType, const math::float4x4* const*, int) override {}
    void setVector(const char*, const math::float4&) override {}
    void setFloat(const char*, float) override {}
    gr::BaseTexture* getTexture(const char*) const override { return nullptr; }
    // This is the zero matrix, not the identity: the transforms further down start from 1.0f on
    // the diagonal.
    math::float4x4 getMatrix(const char*) const override { return math::float4x4(0.0f); }
    math::float4 getVector(const char*) const override { return math::float4(0, 0, 0, 0); }
    float getFloat(const char*) const override { return 0; }
    // One pass is reported, so a caller that loops over the passes runs its drawing code exactly
    // once.
    int begin() override { return 1; }
    void beginPass(int) override {}
    void endPass() override {}
    void end() override {}
    void setName(const std::string& name) override { m_name = name; }
    void setSortMode(SortMode) override {}
    int getPriority() const override { return 0; }
    SortMode getSortMode() const override { return SORT_NONE; }
    bool isValid() const override { return true; }
    const std::string& getName() const override { return m_name; }

private:
    std::string m_name;
};

// Holds a size and a name but no pixels; whatever is uploaded is dropped.
class RecordingTexture : public gr::Texture {
public:
    RecordingTexture(int w, int h) : m_w(w), m_h(h) {}
    int getWidth() const override { return m_w; }
    int getHeight() const override { return m_h; }
    img::SurfaceFormat getFormat() const override { return img::SurfaceFormat(); }
    void setSurfaceData(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void readPixels(int, int) override {}
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

private:
    int m_w, m_h;
    std::string m_name;
};

// Corners and texture coordinates are copied by value and the shader is kept by name, so a record
// stays right after the scene has reused its arrays or let the shader go.
struct DrawnQuad {
    std::string image;
    math::float3 corners[4];
    math::float2 texCoords[4];
    std::string shader;  // "" for none
};

class RecordingContext : public gr::Context {
public:
    // Holds one line per recorded call, in order: getShader or draw followed by a name, or a fixed
    // word for a transform. A scene that sets its view and draws image a leaves "view", "draw a".
    std::vector<std::string> calls;
    std::vector<DrawnQuad> quads;
    // Both matrices start as the identity and hold the last one set. Being public, they can also
    // be preset by a test before the scene reads them.
    math::float4x4 view = math::float4x4(1.0f);
    math::float4x4 projection = math::float4x4(1.0f);
    std::string shaderPath = "shaders";

    // An image whose quads are recorded under label; with a texture of the
    // given size when it is not 0.
    gr::Image* makeImage(const std::string& label, int textureWidth = 0, int textureHeight = 0);

    // The labels of the images drawn, in order.
    std::vector<std::string> drawnImages() const {
        std::vector<std::string> r;
        // An image drawn twice appears twice, since there is one entry per quad.
        for (const DrawnQuad& q : quads) r.push_back(q.image);
        return r;
    }

    // Each request makes a new shader, even for a name asked for before, so the number of lines in
    // calls is the number of requests. The second argument is not recorded.
    gr::Shader* getShader(const std::string& name, int) override {
        calls.push_back("getShader " + name);
        return new RecordingShader(name);
    }
    // This and the other factories below return null, so a scene under test has to get its images
    // from makeImage.
    gr::Texture* createTexture(const std::string&) override { return nullptr; }
    gr::Texture* createTexture(int, int, int, const img::SurfaceFormat&, int) override { return nullptr; }
    gr::Texture* createCubeTexture() override { return nullptr; }
    gr::Image* createImage(io::InputStream&, const std::string&) override { return nullptr; }
    gr::Image* createImage(int, int, int, const img::SurfaceFormat&, int) override { return nullptr; }
    gr::Primitive* createPrimitive(int, const gr::VertexFormat&, int, int, int) override { return nullptr; }
    gr::Primitive* getDynamicPrimitive(int, const gr::VertexFormat&, int, int) override { return nullptr; }
    void drawLine(uint32_t, int, int, int, int, int) override {}
    void fillRect(uint32_t, int, int, int, int, int) override {}
    void fillCircle(uint32_t, int, int, int) override {}
    // Drawing through the context itself leaves no trace; only quads drawn through an image are
    // recorded.
    void drawImage(gr::Image*, const float[4], int, int, int, int) override {}
    std::string getVendor() override { return "test"; }
    std::string getVersion() override { return "test"; }
    std::string getRenderer() override { return "recording"; }
    // The reference leads to the stored state, so a caller can change it in place as well as
    // replace it through setRenderState.
    RenderState& getRenderState() override { return m_state; }
    const gr::Rect& getViewport() const override { return m_viewport; }
    img::SurfaceFormat getDisplayFormat() const override { return img::SurfaceFormat(); }
    // The size is fixed at 64 by 64 and setSize is ignored, so an aspect ratio taken from it is 1.
    int getWidth() const override { return 64; }
    int getHeight() const override { return 64; }
    float getTime() const override { return 0; }
    const math::float3x4& getAffineTransform() const override { return m_affine; }
    bool getOption() const override { return false; }
    const math::float4x4& getProjectionTransform() const override { return projection; }
    const math::float4x4& getViewTransform() const override { return view; }
    using FloatPair = const float (&)[2];
    FloatPair getFloatPair() const override { return m_pair; }
    PlatformType getPlatformType() const override { return PLATFORM_GLES2; }
    OrientationType getOrientation() const override { return ORIENTATION_PORTRAIT; }
    bool isReady() const override { return true; }
    const std::string& getShaderPath() const override { return shaderPath; }
    // Finds nothing, even for a name getShader has already handed out.
    gr::Shader* findShader(const std::string&) override { return nullptr; }
    void setRenderState(const RenderState& state) override { m_state = state; }
    void setViewport(const gr::Rect& rect) override { m_viewport = rect; }
    void setScissor(const gr::Rect&) override {}
    void setRenderTarget(gr::Texture*) override {}
    void setOrientation(OrientationType) override {}
    void setFloatPair(const float (&)[2]) override {}
    // The value is dropped, and getAffineTransform keeps returning the identity.
    void setAffineTransform(const math::float3x4&) override {}
    void setOption(bool) override {}
    // The real matrix is computed and stored, so code that reads the projection back after setting
    // it works with true values. The line in calls holds no parameters; a test that cares about
    // them has to look at projection.
    void setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) override {
        calls.push_back("perspective");
        projection = math::float4x4::perspective(fovY, nearZ, farZ, aspect);
    }
    void resetProjectionTransform() override {
        calls.push_back("identity projection");
        projection = math::float4x4(1.0f);
    }
    void setProjectionTransform(const math::float4x4& m) override {
        calls.push_back("custom projection");
        projection = m;
    }
    void setViewTransform(const math::float4x4& m) override {
        calls.push_back("view");
        view = m;
    }
    void setTime(float) override {}
    void setShaderPath(const std::string& path) override { shaderPath = path; }
    void setSize(int, int) override {}
    void beginScene() override {}
    void endScene() override {}
    void present() override {}
    void clear(uint32_t, bool, bool, bool) override {}
    void captureScreen(const std::string&) override {}
    void captureScreen(io::OutputStream&, int) override {}
    // Hands back the image it was given without touching it, so a null target comes back as null.
    lang::Ptr<gr::Image> captureScreen(lang::Ptr<gr::Image>& target) override { return target; }
    void flipFrontFace() override {}
    void flush() override {}

private:
    RenderState m_state;
    gr::Rect m_viewport;
    math::float3x4 m_affine = math::setDiagonal3x4(1.0f);
    float m_pair[2] = {1, 0};
};

class RecordingImage : public gr::Image {
public:
    RecordingImage(const std::string& label, int w, int h) : m_label(label) {
        // Both sizes must be above 0. With 32 and 0 there is no texture, and the image then
        // reports width and height 0.
        if (w > 0 && h > 0) m_texture = new RecordingTexture(w, h);
    }
    void drawRegion(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float, float, float, float, const math::float2[4]) override {}
    void drawQuad(gr::Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  gr::Shader* shader) override {
        // The overload with the extra float4 argument does the recording for both, so a quad is
        // recorded once whichever of the two the scene calls.
        drawQuad(context, corners, texCoords, nullptr, shader);
    }
    void drawQuad(gr::Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  const math::float4*, gr::Shader* shader) override {
        // The cast is unchecked: any other kind of context here would be undefined behaviour.
        auto* recording = static_cast<RecordingContext*>(context);
        DrawnQuad q;
        q.image = m_label;
        for (int i = 0; i < 4; ++i) {
            q.corners[i] = corners[i];
            q.texCoords[i] = texCoords[i];
        }
        // A missing shader becomes an empty name, so a quad drawn without one can still be
        // recorded.
        q.shader = shader ? shader->getName() : std::string();
        recording->quads.push_back(q);
        recording->calls.push_back("draw " + m_label);
    }
    void setSurfaceData(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    int getWidth() const override { return m_texture ? m_texture->getWidth() : 0; }
    int getHeight() const override { return m_texture ? m_texture->getHeight() : 0; }
    bool isScreenCapture() const override { return false; }
    img::SurfaceFormat getFormat() const override { return img::SurfaceFormat(); }
    void readPixels(int, int) override {}
    gr::Texture* getTexture() const override { return m_texture.get(); }

private:
    std::string m_label;
    lang::Ptr<gr::Texture> m_texture;
};

// The definition has to follow RecordingImage, which must be a complete type to be created, and
// needs inline because the header can be included by several sources. The context keeps no
// reference to the new image.
inline gr::Image* RecordingContext::makeImage(const std::string& label, int textureWidth, int textureHeight) {
    return new RecordingImage(label, textureWidth, textureHeight);
}

}  // namespace game::testing
