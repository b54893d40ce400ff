#pragma once

#include <cstdint>

#include "engine/gr/ContextObject.h"
#include "engine/gr/VertexFormat.h"
#include "engine/math/float3.h"
#include "engine/math/float4.h"

namespace gr {

class Shader;

// A piece of geometry: vertices in a gr::VertexFormat, optional 16-bit
// indices, a primitive type, the ranges to draw and the shader to draw
// with. Attributes are written between lock and unlock through setters that
// convert from float4 to the stored type; a setter for an attribute the
// format lacks writes nothing and returns 0.
class Primitive : public ContextObject {
public:
    enum PrimitiveType {
        PRIMITIVE_POINT_LIST = 0,
        PRIMITIVE_LINE_LIST = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_TRIANGLE_LIST = 3,
        PRIMITIVE_TRIANGLE_STRIP = 4,
        PRIMITIVE_TRIANGLE_FAN = 5
    };

    Primitive() : ContextObject(KIND_PRIMITIVE) {}

    virtual void setShader(Shader* shader) = 0;
    virtual int setPositions(int first, const math::float4* data, int count) = 0;
    virtual void setAuxVectorA(const math::float4& v) = 0;
    virtual int setTransformedPositions(int first, const math::float4* data, int count) = 0;
    virtual int setNormals(int first, const math::float4* data, int count) = 0;
    virtual int setDiffuse(int first, const math::float4* data, int count) = 0;
    virtual int setSpecular(int first, const math::float4* data, int count) = 0;
    virtual int setTangents(int first, const math::float4* data, int count) = 0;
    virtual int setBoneWeights(int first, const math::float4* data, int count) = 0;
    virtual int setBoneIndices(int first, const math::float4* data, int count) = 0;
    virtual int setTexCoords(int first, int layer, const math::float4* data, int count) = 0;
    virtual void setAuxVectorB(const math::float4& v) = 0;
    virtual int setVertexData(int attribute, int first, const void* data, VertexFormat::DataType dataType,
                              int count) = 0;
    // elementSize 2 copies, 1 widens unsigned bytes, 4 narrows to the low 16
    // bits; other sizes write nothing.
    virtual void setIndices(int first, const void* data, int elementSize, int count) = 0;
    virtual void setIndices(int first, const int* data, int count) = 0;
    virtual void buildBonePalette() = 0;
    virtual void setBonePalette(const uint8_t* data, int size) = 0;
    virtual void render() = 0;

    // The attribute's array start and stride; returns the stride.
    virtual int getVertexArray(int attribute, void** data, int* stride) = 0;
    virtual void getIndexArray(uint16_t** data, int* stride) = 0;
    virtual void setVertexBegin(int v) = 0;
    virtual void setVertexEnd(int v) = 0;
    // Index ranges are as wide as the index capacity (which may pass 65,536).
    virtual void setIndexBegin(int v) = 0;
    virtual void setIndexEnd(int v) = 0;
    virtual void setBounds(const math::float3& min, const math::float3& max, int value) = 0;
    virtual int getVertexBegin() const = 0;
    virtual int getVertexEnd() const = 0;
    virtual int getIndexBegin() const = 0;
    virtual int getIndexEnd() const = 0;
    virtual const uint8_t* getBonePalette() const = 0;
    virtual PrimitiveType getPrimitiveType() const = 0;
    virtual int getBonePaletteSize() const = 0;
    virtual Shader* getShader() const = 0;
    virtual int getMaxVertices() const = 0;
    virtual int getMaxIndices() const = 0;
    virtual const VertexFormat& getVertexFormat() const = 0;
    virtual void getPositions(int first, math::float4* out, int count) = 0;
    virtual void getNormals(int first, math::float4* out, int count) = 0;
    virtual void getDiffuse(int first, math::float4* out, int count) = 0;
    virtual void getSpecular(int first, math::float4* out, int count) = 0;
    virtual void getTangents(int first, math::float4* out, int count) = 0;
    virtual void getBoneWeights(int first, math::float4* out, int count) = 0;
    virtual void getBoneIndices(int first, math::float4* out, int count) = 0;
    virtual void getTexCoords(int first, int layer, math::float4* out, int count) = 0;
    virtual void getVertexData(int attribute, int first, math::float4* out, int count) = 0;
    virtual void getIndices(int first, int* out, int count) = 0;
    virtual bool isAuxVectorBIdentity() const = 0;
    virtual const math::float4& getAuxVectorB() const = 0;
    virtual const math::float4& getAuxVectorA() const = 0;
    virtual const math::float3& getBoundsMin() const = 0;
    virtual const math::float3& getBoundsMax() const = 0;
    virtual int getBoundsValue() const = 0;
};

}  // namespace gr
