#pragma once

#include "engine/gr/DIPrimitive.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"

namespace gr {

class RecordingContext;

// A primitive of the recording context: gr::DIPrimitive's arrays, a held
// shader, and a render() that checks the draw ranges, counts the statistics
// as a device draw would and records "render" (subject = the shader's name,
// values = type, vertex range, index range).
class RecordingPrimitive : public DIPrimitive {
public:
    RecordingPrimitive(RecordingContext* context, int type, const VertexFormat& format, int vertexCount,
                       int indexCount, int usage);

    void setShader(Shader* shader) override { m_shader = shader; }
    Shader* getShader() const override { return m_shader.get(); }
    PrimitiveType getPrimitiveType() const override { return m_type; }
    int getUsage() const { return m_usage; }
    void render() override;

private:
    lang::WeakPtr<RecordingContext> m_context;
    lang::Ptr<Shader> m_shader;
    PrimitiveType m_type;
    int m_usage;
};

}  // namespace gr
