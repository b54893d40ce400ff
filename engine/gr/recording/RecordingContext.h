/*
 * Stands in for a rendering device by keeping the state it is given and turning operations into
 * entries of one vector. The operations defined inline here go through record(), while the inline
 * setters for orientation, affine transform, option, time and shader path just store a value that
 * the matching getter returns. Shaders and pooled primitives are held here by Ptr and point back
 * with a WeakPtr, so either side can go first. A test sets state, draws, then reads records(), and
 * may call clearRecords() before the next step.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/gr/Context.h"
#include "engine/gr/SortInputs.h"
#include "engine/lang/Ptr.h"

namespace gr {

class RecordingShader;
class RecordingPrimitive;

// A gr::Context without a device, for tests of the layers above the
// renderer: every drawing operation, shader pass, primitive draw and state
// change is appended to a list of records (with the transforms and render
// state in force at that moment), in call order. Resources it makes
// (RecordingTexture, RecordingImage, RecordingShader, RecordingPrimitive)
// record into it as well. Sizes and formats of file images are read from
// the files' headers; no pixels are kept.
class RecordingContext : public Context {
public:
    // A snapshot held by value: the matrices and the render state are copies, so later changes to
    // the context leave earlier records as they were.
    struct Record {
        std::string op;       // "fillRect", "drawQuad", "beginPass", "render", "setViewTransform", ...
        std::string subject;  // the image or texture name, the shader name of a pass, the primitive's shader
        std::string shader;   // the shader a drawing named ("" for the default)
        // Whole numbers are kept as floats too, so one beyond 16777216 may come back rounded.
        std::vector<float> values;
        math::float4x4 view;
        math::float4x4 projection;
        RenderState state;
    };

    RecordingContext(int width = 480, int height = 320, OrientationType orientation = ORIENTATION_PORTRAIT);
    // Has its body outside this header, because m_shaders and m_pool hold pointers to types that
    // are only forward declared here and need the complete types to be released.
    ~RecordingContext() override;

    // Refers to the live vector: a later drawing call may reallocate it, so don't keep iterators
    // or references to single records across drawing.
    const std::vector<Record>& records() const { return m_records; }
    // The ops of the records in order; with a filter only those ops.
    std::vector<std::string> ops(const std::string& only = std::string()) const;
    // The subjects of the records of one op, in order.
    std::vector<std::string> subjects(const std::string& op) const;
    // Empties the list alone. Transforms, render state, render target and statistics carry over
    // into the next records.
    void clearRecords() { m_records.clear(); }
    // The caller passes what is specific to the operation; view, projection and state are not
    // arguments because the context has them itself. The values are taken by value so that callers
    // can move a vector in.
    void record(const std::string& op, const std::string& subject = std::string(),
                const std::string& shader = std::string(), std::vector<float> values = {});

    SortInputs& sortInputs() { return m_sorting; }

    Shader* getShader(const std::string& name, int flags) override;
    Texture* createTexture(const std::string& name) override;
    Texture* createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                           int usage) override;
    Texture* createCubeTexture() override;
    // Declaring createImage here hides the base class's overloads of that name, so the
    // using-declaration below brings them back.
    Image* createImage(io::InputStream& in, const std::string& name) override;
    Image* createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format, int usage) override;
    using Context::createImage;
    Primitive* createPrimitive(int primitiveType, const VertexFormat& format, int vertexCount, int indexCount,
                               int usage) override;
    Primitive* getDynamicPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                   int indexCount) override;
    void drawLine(uint32_t argb, int x0, int y0, int x1, int y1, int width) override;
    void fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) override;
    void fillGradient(uint32_t topArgb, uint32_t bottomArgb, float x, float y, float width, float height) override;
    void fillCircle(uint32_t argb, int x, int y, int radius) override;
    void drawImage(Image* image, const float values[4], int x, int y, int width, int height) override;
    std::string getVendor() override { return "tessel"; }
    std::string getVersion() override { return "recording"; }
    std::string getRenderer() override { return "recording context"; }
    // Callers may write through this reference. Such a write makes no record of its own and shows
    // up in the state of the next one.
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
    // The reference binds to the two-float array m_floatPair itself, so a caller holding it sees
    // later changes.
    const FloatPair& getFloatPair() const override { return m_floatPair; }
    // Code that branches on the platform takes its OpenGL ES 2 path here, which fits the readback
    // error that RecordingTexture throws.
    PlatformType getPlatformType() const override { return PLATFORM_GLES2; }
    OrientationType getOrientation() const override { return m_orientation; }
    bool isReady() const override { return true; }
    const std::string& getShaderPath() const override { return m_shaderPath; }
    Shader* findShader(const std::string& baseName) override;
    void setRenderState(const RenderState& state) override;
    void setViewport(const Rect& rect) override;
    void setScissor(const Rect& rect) override;
    void setRenderTarget(Texture* target) override;
    // Returns a borrowed pointer; the reference that keeps the target alive is the one in
    // m_target.
    Texture* getRenderTarget() const { return m_target.get(); }
    void setOrientation(OrientationType orientation) override { m_orientation = orientation; }
    void setFloatPair(const FloatPair& values) override;
    // Makes no record, and Record has no field for this transform, so a test checks it through
    // getAffineTransform().
    void setAffineTransform(const math::float3x4& transform) override { m_affine = transform; }
    void setOption(bool option) override { m_option = option; }
    void setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) override;
    void resetProjectionTransform() override;
    void setProjectionTransform(const math::float4x4& transform) override;
    void setViewTransform(const math::float4x4& transform) override;
    // Time is a stored number and not a clock, so results that depend on it can be repeated
    // exactly.
    void setTime(float seconds) override { m_time = seconds; }
    void setShaderPath(const std::string& path) override { m_shaderPath = path; }
    void setSize(int width, int height) override;
    void beginScene() override { record("beginScene"); }
    void endScene() override { record("endScene"); }
    void present() override { record("present"); }
    void clear(uint32_t argb, bool colour, bool depth, bool stencil) override;
    // The path becomes the subject of the record; no file is written.
    void captureScreen(const std::string& path) override { record("captureScreen", path); }
    void captureScreen(io::OutputStream& out, int fileFormat) override;
    lang::Ptr<Image> captureScreen(lang::Ptr<Image>& target) override;
    void flipFrontFace() override { record("flipFrontFace"); }
    void flush() override { record("flush"); }
    // Saving, restoring and resetting record the call alone. m_renderState is not touched, so the
    // records that follow a restore still carry the values set last.
    void saveState(const std::string& name) override { record("saveState", name); }
    void restoreState(const std::string& name) override { record("restoreState", name); }
    void resetState() override { record("resetState"); }

private:
    std::vector<Record> m_records;
    // Owning by Ptr here and by WeakPtr in RecordingShader avoids a reference cycle that would
    // keep both alive.
    std::map<std::string, lang::Ptr<RecordingShader>> m_shaders;
    std::vector<lang::Ptr<RecordingPrimitive>> m_pool;
    SortInputs m_sorting;
    RenderState m_renderState;
    // Both matrices start as identity, so records made before a transform is set hold defined
    // values.
    math::float4x4 m_projection = math::float4x4(1.0f);
    math::float4x4 m_view = math::float4x4(1.0f);
    math::float3x4 m_affine;
    Rect m_viewport = Rect(-32000, -32000, 32000, 32000);
    // Width, height and orientation have no initialiser here, so the constructor has to set them.
    int m_width;
    int m_height;
    bool m_option = false;
    OrientationType m_orientation;
    // Counted, so a target stays valid while it is set even if its creator lets go of it.
    lang::Ptr<Texture> m_target;
    float m_time = 0;
    float m_floatPair[2] = {1, 0};
    std::string m_shaderPath;
};

}  // namespace gr
