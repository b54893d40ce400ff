#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <string>
#include <vector>

#include "engine/gr/Context.h"
#include "engine/gr/SortInputs.h"
#include "engine/gr/gles2/GL_State.h"
#include "engine/lang/Ptr.h"

namespace gr::gles2 {

class GL_Primitive;
class GL_Shader;
class GL_Texture;

// The OpenGL ES 2 rendering context, over a GL context that is current on
// the calling thread (the host's window, or an offscreen one in tests):
// effects by name (cached; later requests get clones), textures, images and
// primitives, viewport, scissor and render targets, clear, present through
// the host's callback, screen capture, the immediate 2D shapes through the
// batcher, and texture release and restore. Every GL state change goes
// through the process-wide GL_StateCache, which a new context resets.
//
// The render target is held by a counted reference, so a texture released
// by its owner while it is the target stays alive until the target changes.
// Effects are read from the bundle; the built-in 2D effects ("2d-sprite",
// "2d-sprite-alpha", "2d-vertexcolor", "2d-vertexcolor-alpha",
// "2d-sprite-alpha-masked") are compiled into the engine and used when the
// bundle has no file of that name (gr::BuiltinEffects).
class GL_Context : public Context {
public:
    using PresentCallback = void (*)();

    // Exchanges width and height for the landscape orientations (1 and 3).
    static GL_Context* create(int width, int height, int orientation, PresentCallback present);
    GL_Context(int width, int height, int orientation, PresentCallback present);
    ~GL_Context() override;

    // The built-in effects, loaded on first use from the shader path.
    Shader* getPlainShader();       // "2d-vertexcolor"
    Shader* getPlainAlphaShader();  // "2d-vertexcolor-alpha"
    Shader* getSpriteShader();      // "2d-sprite"
    Shader* getSpriteAlphaShader(); // "2d-sprite-alpha"

    Shader* getShader(const std::string& name, int flags) override;
    Texture* createTexture(const std::string& name) override;
    Texture* createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                           int usage) override;
    Texture* createCubeTexture() override;
    using Context::createImage;
    Image* createImage(io::InputStream& in, const std::string& name) override;
    Image* createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format, int usage) override;
    Primitive* createPrimitive(int primitiveType, const VertexFormat& format, int vertexCount, int indexCount,
                               int usage) override;
    Primitive* getDynamicPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                   int indexCount) override;
    void drawLine(uint32_t argb, int x0, int y0, int x1, int y1, int width) override;
    void fillGradient(uint32_t topArgb, uint32_t bottomArgb, float x, float y, float width, float height) override;
    void fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) override;
    void fillCircle(uint32_t argb, int x, int y, int radius) override;
    void drawImage(Image*, const float[4], int, int, int, int) override {}
    std::string getVendor() override;
    std::string getVersion() override;
    std::string getRenderer() override;
    RenderState& getRenderState() override { return m_renderState; }
    const Rect& getViewport() const override { return m_viewport; }
    img::SurfaceFormat getDisplayFormat() const override { return img::SurfaceFormat::B8G8R8; }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    float getTime() const override { return m_time; }
    const math::float3x4& getAffineTransform() const override { return m_affine; }
    bool getOption() const override { return m_option; }
    const math::float4x4& getProjectionTransform() const override { return m_projection; }
    const math::float4x4& getViewTransform() const override { return m_view; }
    const FloatPair& getFloatPair() const override { return m_floatPair; }
    PlatformType getPlatformType() const override { return PLATFORM_GLES2; }
    OrientationType getOrientation() const override { return m_orientation; }
    bool isReady() const override { return true; }
    const std::string& getShaderPath() const override { return m_shaderPath; }
    Shader* findShader(const std::string& key) override;
    void setRenderState(const RenderState& state) override { m_renderState = state; }
    void setViewport(const Rect& rect) override;
    void setScissor(const Rect& rect) override;
    void setRenderTarget(Texture* target) override;
    void setOrientation(OrientationType orientation) override { m_orientation = orientation; }
    void setFloatPair(const FloatPair& values) override;
    void setAffineTransform(const math::float3x4& transform) override { m_affine = transform; }
    void setOption(bool option) override { m_option = option; }
    void setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) override;
    void resetProjectionTransform() override;
    void setProjectionTransform(const math::float4x4& transform) override;
    void setViewTransform(const math::float4x4& transform) override { m_view = transform; }
    void setTime(float seconds) override { m_time = seconds; }
    void setShaderPath(const std::string& path) override { m_shaderPath = path; }
    void setSize(int width, int height) override;
    void beginScene() override {}
    void endScene() override {}
    void present() override;
    void clear(uint32_t argb, bool colour, bool depth, bool stencil) override;
    // The writer's format follows the path's extension; the file is written
    // beside the path and renamed over it (io::AppDataOutputStream).
    void captureScreen(const std::string& path) override;
    // The viewport's pixels, top row first, as A8B8G8R8.
    void captureScreen(io::OutputStream& out, int fileFormat) override;
    // A null target becomes a new B8G8R8 image of the render-surface size;
    // a target of another size throws lang::Exception
    // "Wrong size capture target image".
    lang::Ptr<Image> captureScreen(lang::Ptr<Image>& target) override;
    void flipFrontFace() override;
    void flush() override;
    void releaseTextures() override;
    void restoreTextures() override;
    void saveState(const std::string& name) override;
    void restoreState(const std::string& name) override;
    void resetState() override;

    // Turns texture shadowing on or off (copies of uploads for restoreTextures).
    void setTextureShadowing(bool on) { m_textureShadowing = on; }
    Texture* getRenderTarget() const { return m_target.get(); }
    GLenum getFrontFace() const { return m_frontFace; }
    SortInputs& getSortInputs() { return m_sorting; }
    const std::vector<GL_Texture*>& getTrackedTextures() const { return m_tracked; }
    size_t getDynamicPrimitiveCount() const { return m_pool.size(); }
    // The pixel format a requested one is made in: R8G8B8 as B8G8R8,
    // A8R8G8B8, P4 and P8 as A8B8G8R8, ETC1 as R5G6B5 without the ETC1
    // extension, PVRTC as A8B8G8R8 (RGBA) or B8G8R8 (RGB) without the PVRTC
    // extension.
    static img::SurfaceFormat remapFormat(const img::SurfaceFormat& requested);

    // Called by a texture that goes away: it leaves the tracked list.
    void forgetTexture(GL_Texture* texture);

private:
    Shader* builtin(lang::Ptr<Shader>& field, const char* name);
    // The render target's size, or the context's.
    int targetWidth() const;
    int targetHeight() const;
    // Reads the W x H pixels of the target, top row first, as A8B8G8R8.
    void readScreen(std::vector<uint8_t>& pixels, int& width, int& height);

    SortInputs m_sorting;
    std::map<std::string, lang::Ptr<GL_Shader>> m_shaders;
    std::vector<lang::Ptr<GL_Primitive>> m_pool;
    std::map<std::string, GL_State> m_savedStates;
    RenderState m_renderState;
    math::float4x4 m_projection = math::float4x4(1.0f);
    math::float4x4 m_view = math::float4x4(1.0f);
    math::float3x4 m_affine;
    Rect m_viewport = Rect(-32000, -32000, 32000, 32000);
    int m_width;
    int m_height;
    GLenum m_frontFace = GL_CW;
    bool m_option = false;
    OrientationType m_orientation;
    lang::Ptr<Texture> m_target;
    float m_time = 0;
    float m_floatPair[2] = {1, 0};
    std::string m_shaderPath;
    lang::Ptr<Shader> m_plainShader;
    lang::Ptr<Shader> m_plainAlphaShader;
    lang::Ptr<Shader> m_spriteShader;
    lang::Ptr<Shader> m_spriteAlphaShader;
    std::vector<GL_Texture*> m_tracked;
    PresentCallback m_present;
    bool m_backBufferTouched = false;
    // Writes every pixel of the back buffer once (see present).
    void touchBackBuffer();
};

}  // namespace gr::gles2
