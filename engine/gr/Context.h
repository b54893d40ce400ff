#pragma once

#include <cstdint>
#include <string>

#include "engine/gr/Rect.h"
#include "engine/gr/VertexFormat.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/InputStream.h"
#include "engine/io/OutputStream.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float3x4.h"
#include "engine/math/float4x4.h"

namespace gr {

class Image;
class Primitive;
class RenderBatcher;
class Shader;
class Texture;

// The one abstract rendering device. Everything that draws talks to this
// interface: it creates the device resources (textures, images, shaders,
// primitives), keeps the 2D render state, the transforms, the viewport and
// the render target, draws a few immediate 2D shapes, clears, presents,
// captures the screen and counts per-frame statistics. Colours are packed
// uint32 argb (gr::Color). Main thread only.
class Context : public lang::Object {
public:
    enum PlatformType {
        PLATFORM_GLES1 = 0,
        PLATFORM_GLES2 = 1,
        PLATFORM_GL1 = 2,
        PLATFORM_GL2 = 3,
        PLATFORM_DX11 = 4,
        PLATFORM_XNA = 5
    };

    enum OrientationType {
        ORIENTATION_PORTRAIT = 0,
        ORIENTATION_LANDSCAPE_RIGHT = 1,  // home button on the right; width and height exchanged
        ORIENTATION_PORTRAIT_UPSIDEDOWN = 2,
        ORIENTATION_LANDSCAPE_LEFT = 3  // home button on the left; width and height exchanged
    };

    // The current 2D state; "reset" values are what every caller writes when
    // it resets the state (the default constructor gives them).
    struct RenderState {
        Rect clip = Rect(-32000, -32000, 32000, 32000);
        float m00 = 1, m01 = 0, m10 = 0, m11 = 1;  // cos a, sin a, -sin a, cos a
        float x = 0, y = 0;
        float scaleX = 1, scaleY = 1;
        float pivotX = 0, pivotY = 0;
        float reserved0 = 0, reserved1 = 0;  // not read by this renderer
        float alpha = 1;                     // shader parameter "ALPHA_FACTOR"
        float saturation = 1;                // shader parameter "COLOR_SATURATION"
        float angle = 0;                     // radians, from which m00..m11 were computed
        bool rawCorners = false;             // image draw takes its corners as clip space
        math::float4x4 world = math::float4x4(1.0f);
        // Blend settings carried with the state; blending comes from the effect passes.
        bool blendEnabled = true;
        int32_t blendSource = 1;
        int32_t blendDestination = 5;
    };

    using FloatPair = float[2];

    // Per-frame counters; the game resets them once a frame.
    struct Statistics {
        int32_t reserved0 = 0;
        int32_t reserved1 = 0;
        int32_t vertices = 0;        // vertices submitted
        int32_t triangles = 0;       // triangles submitted
        int32_t drawCalls = 0;       // device draw calls
        int32_t batchedImages = 0;   // image quads handed to the batcher
        int32_t imageBatches = 0;    // flushed batches of image quads
        int32_t textureBytes = 0;    // memory of created textures
        int32_t textures = 0;        // textures created
        int32_t imageBytes = 0;      // memory of created images
        int32_t images = 0;          // images created
        void reset() { *this = Statistics(); }
    };

    ~Context() override;

    // "gles1", "gles2", "gl1", "gl2", "dx11", "xna"; "" for other values.
    const char* getPlatformName() const;
    static const char* getPlatformName(int platformType);
    // An image from a bundle file (through createImage of a stream); stream
    // and decoder errors pass through.
    Image* createImage(const std::string& name);
    bool textureShadowing() const { return m_textureShadowing; }
    // The quad batcher all 2D drawing goes through; lives as long as the context.
    RenderBatcher* getRenderBatcher() const { return m_batcher.get(); }

    // Effect by name: cached by base name; the first request loads the file
    // directory + "/" + base name + ".fx", later ones get a clone.
    virtual Shader* getShader(const std::string& name, int flags) = 0;
    virtual Texture* createTexture(const std::string& name) = 0;
    virtual Texture* createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                                   int usage) = 0;
    virtual Texture* createCubeTexture() = 0;
    virtual Image* createImage(io::InputStream& in, const std::string& name) = 0;
    virtual Image* createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                               int usage) = 0;
    virtual Primitive* createPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                       int indexCount, int usage) = 0;
    // A pooled primitive with at least these capacities; the pool owns it.
    virtual Primitive* getDynamicPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                           int indexCount) = 0;
    virtual void drawLine(uint32_t argb, int x0, int y0, int x1, int y1, int width) = 0;
    virtual void fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) = 0;
    // A rectangle placed as fillRect places one, its colour running evenly
    // from topArgb along its top edge to bottomArgb along its bottom edge;
    // blended only when a colour or the render state's alpha is not opaque.
    virtual void fillGradient(uint32_t topArgb, uint32_t bottomArgb, float x, float y, float width, float height) = 0;
    virtual void fillCircle(uint32_t argb, int x, int y, int radius) = 0;
    virtual void drawImage(Image* image, const float values[4], int x, int y, int width, int height) = 0;
    virtual std::string getVendor() = 0;
    virtual std::string getVersion() = 0;
    virtual std::string getRenderer() = 0;
    virtual RenderState& getRenderState() = 0;
    virtual const Rect& getViewport() const = 0;
    virtual img::SurfaceFormat getDisplayFormat() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual float getTime() const = 0;
    virtual const math::float3x4& getAffineTransform() const = 0;
    virtual bool getOption() const = 0;
    virtual const math::float4x4& getProjectionTransform() const = 0;
    virtual const math::float4x4& getViewTransform() const = 0;
    virtual const FloatPair& getFloatPair() const = 0;
    virtual PlatformType getPlatformType() const = 0;
    virtual OrientationType getOrientation() const = 0;
    virtual bool isReady() const = 0;
    virtual const std::string& getShaderPath() const = 0;
    // The cached shader of that base name, or null; loads nothing.
    virtual Shader* findShader(const std::string& baseName) = 0;
    virtual void setRenderState(const RenderState& state) = 0;
    virtual void setViewport(const Rect& rect) = 0;
    virtual void setScissor(const Rect& rect) = 0;
    virtual void setRenderTarget(Texture* target) = 0;
    virtual void setOrientation(OrientationType orientation) = 0;
    virtual void setFloatPair(const FloatPair& values) = 0;
    virtual void setAffineTransform(const math::float3x4& transform) = 0;
    virtual void setOption(bool option) = 0;
    virtual void setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) = 0;
    virtual void resetProjectionTransform() = 0;
    virtual void setProjectionTransform(const math::float4x4& transform) = 0;
    virtual void setViewTransform(const math::float4x4& transform) = 0;
    virtual void setTime(float seconds) = 0;
    virtual void setShaderPath(const std::string& path) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    virtual void present() = 0;
    virtual void clear(uint32_t argb, bool colour, bool depth, bool stencil) = 0;
    virtual void captureScreen(const std::string& path) = 0;
    virtual void captureScreen(io::OutputStream& out, int fileFormat) = 0;
    virtual lang::Ptr<Image> captureScreen(lang::Ptr<Image>& target) = 0;
    virtual void flipFrontFace() = 0;
    virtual void flush() = 0;
    virtual void releaseTextures() {}
    virtual void restoreTextures() {}
    virtual void saveState(const std::string& /*name*/) {}
    virtual void restoreState(const std::string& /*name*/) {}
    virtual void resetState() {}

    Statistics statistics;

protected:
    // Creates the batcher (with this context, mode 2).
    Context();

    lang::Ptr<RenderBatcher> m_batcher;
    bool m_textureShadowing = false;
};

}  // namespace gr
