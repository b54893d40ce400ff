#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gr/Primitive.h"
#include "engine/math/float4x4.h"

namespace gr {

// gr::Primitive on arrays in main memory: one zero-filled block holds the
// vertex arrays (one per present attribute, each tightly packed, unless
// interleaved) followed by the 16-bit indices. Device primitives derive from
// it and add buffers, locking and the draw call.
//
// Every setter and getter checks its range against the capacities, and
// index values against the vertex capacity, and throws
// gr::GraphicsException instead of touching memory outside the block.
class DIPrimitive : public Primitive {
public:
    DIPrimitive();
    ~DIPrimitive() override;

    // Clears everything, then takes the format and capacities, sets the
    // ranges to the whole arrays and allocates the storage.
    void initialize(const VertexFormat& format, int vertexCount, int indexCount);

    void lock(int /*lockFlags*/) override {}
    void unlock() override {}
    int getQuery() const override { return 3; }

    int setPositions(int first, const math::float4* data, int count) override;
    void setAuxVectorA(const math::float4& v) override { m_auxVectorA = v; }
    int setTransformedPositions(int first, const math::float4* data, int count) override;
    int setNormals(int first, const math::float4* data, int count) override;
    int setDiffuse(int first, const math::float4* data, int count) override;
    int setSpecular(int first, const math::float4* data, int count) override;
    int setTangents(int first, const math::float4* data, int count) override;
    int setBoneWeights(int first, const math::float4* data, int count) override;
    int setBoneIndices(int first, const math::float4* data, int count) override;
    int setTexCoords(int first, int layer, const math::float4* data, int count) override;
    // The identity flag holds exactly when x is 1 and y, z, w are zero.
    void setAuxVectorB(const math::float4& v) override;
    int setVertexData(int attribute, int first, const void* data, VertexFormat::DataType dataType,
                      int count) override;
    void setIndices(int first, const void* data, int elementSize, int count) override;
    void setIndices(int first, const int* data, int count) override;
    void buildBonePalette() override;
    void setBonePalette(const uint8_t* data, int size) override;

    int getVertexArray(int attribute, void** data, int* stride) override;
    void getIndexArray(uint16_t** data, int* stride) override;
    void setVertexBegin(int v) override { m_vertexBegin = v; }
    void setVertexEnd(int v) override { m_vertexEnd = v; }
    void setIndexBegin(int v) override { m_indexBegin = v; }
    void setIndexEnd(int v) override { m_indexEnd = v; }
    void setBounds(const math::float3& min, const math::float3& max, int value) override;
    int getVertexBegin() const override { return m_vertexBegin; }
    int getVertexEnd() const override { return m_vertexEnd; }
    int getIndexBegin() const override { return m_indexBegin; }
    int getIndexEnd() const override { return m_indexEnd; }
    const uint8_t* getBonePalette() const override { return m_bonePalette.empty() ? nullptr : m_bonePalette.data(); }
    int getBonePaletteSize() const override { return m_bonePaletteSize; }
    int getMaxVertices() const override { return m_maxVertices; }
    int getMaxIndices() const override { return m_maxIndices; }
    const VertexFormat& getVertexFormat() const override { return m_format; }
    void getPositions(int first, math::float4* out, int count) override;
    void getNormals(int first, math::float4* out, int count) override;
    void getDiffuse(int first, math::float4* out, int count) override;
    void getSpecular(int first, math::float4* out, int count) override;
    void getTangents(int first, math::float4* out, int count) override;
    void getBoneWeights(int first, math::float4* out, int count) override;
    void getBoneIndices(int first, math::float4* out, int count) override;
    void getTexCoords(int first, int layer, math::float4* out, int count) override;
    void getVertexData(int attribute, int first, math::float4* out, int count) override;
    void getIndices(int first, int* out, int count) override;
    bool isAuxVectorBIdentity() const override { return m_auxVectorBIdentity; }
    const math::float4& getAuxVectorB() const override { return m_auxVectorB; }
    const math::float4& getAuxVectorA() const override { return m_auxVectorA; }
    const math::float3& getBoundsMin() const override { return m_boundsMin; }
    const math::float3& getBoundsMax() const override { return m_boundsMax; }
    int getBoundsValue() const override { return m_boundsValue; }

    bool isInterleaved() const { return m_interleaved; }

    // Throws gr::GraphicsException unless the draw ranges lie inside the
    // capacities and every index in the index range addresses a vertex of the
    // arrays. A device primitive calls it before it hands the arrays to the
    // device.
    void checkDrawRanges() const;

    // Reorders the triangles of the index array (t = maxIndices / 3 of them)
    // by the squared distance of their centroids from a reference point.
    // Back to front: descending, from the given point with the world
    // transform and, when the format has bone weights and matrices are given,
    // two-bone skinning. Inside out / outside in: ascending / descending from
    // the centre of the vertices' bounding box, no transform. The work
    // buffer ends in the guard bytes 'o', 'k', '!', 0.
    void sortBackToFront(const math::float4& reference, const math::float4x4& world,
                         const std::vector<math::float4x4>* boneMatrices, std::vector<uint8_t>& workBuffer);
    void sortFrontToBack(const math::float4& reference, const math::float4x4& world,
                         const std::vector<math::float4x4>* boneMatrices, std::vector<uint8_t>& workBuffer);
    void sortInsideOut(std::vector<uint8_t>& workBuffer);
    void sortOutsideIn(std::vector<uint8_t>& workBuffer);

    // Bytes of the sort's work buffer for n indices: (n + t) * 2 + t * 4 + 4.
    static size_t sortBufferSize(int indexCount);

protected:
    // Device primitives extend these to make and drop their buffers.
    virtual void allocateStorage(const VertexFormat& format, int vertexCount, int indexCount);
    virtual void freeStorage();

private:
    void checkVertexRange(int first, int count) const;
    void checkIndexRange(int first, int count) const;
    void checkIndexValue(uint32_t index) const;
    void sortTriangles(const math::float4& reference, const math::float4x4& world,
                       const std::vector<math::float4x4>* boneMatrices, bool ascending,
                       std::vector<uint8_t>& workBuffer);
    math::float4 boundsCentre();

    bool m_interleaved;
    math::float4 m_auxVectorA;
    math::float4 m_auxVectorB;
    math::float3 m_boundsMin;
    math::float3 m_boundsMax;
    int32_t m_boundsValue;
    std::unique_ptr<uint8_t[]> m_block;
    uint8_t* m_arrays[VertexFormat::ATTRIBUTE_COUNT];
    uint16_t* m_indices;
    std::vector<uint8_t> m_bonePalette;
    uint8_t m_bonePaletteSize;
    int32_t m_maxVertices;
    int32_t m_maxIndices;
    int32_t m_vertexBegin;
    int32_t m_vertexEnd;
    int32_t m_indexBegin;
    int32_t m_indexEnd;
    VertexFormat m_format;
    bool m_auxVectorBIdentity;
};

}  // namespace gr
