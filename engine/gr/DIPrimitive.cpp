/*
 * Keeps vertex attributes and 16-bit indices in one heap block and copies caller data in and out
 * of it with type conversion. Storage comes from initialize(); before that the capacities are
 * zero, so the range checks refuse any vertex or index. The named setters and getters funnel into
 * setVertexData() and getVertexData(), which locate an attribute with getVertexArray() and leave
 * the conversion to convertData(). The range checks rely on m_maxVertices and m_maxIndices, so
 * these must match the allocated block. Two operations rewrite stored data in place: building the
 * bone palette replaces the bone indices, and sorting reorders the index array through a work
 * buffer supplied by the caller.
 */
#include "engine/gr/DIPrimitive.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/VertexData.h"

namespace gr {

namespace {

// Written to the last four bytes of the sort's work buffer, behind the space the sort itself uses.
constexpr uint8_t kGuard[4] = {'o', 'k', '!', 0};

// Largest storage block a primitive may have.
constexpr int64_t kMaxBlockBytes = int64_t(1) << 30;

std::string str(int64_t v) {
    return std::to_string(v);
}

// Applies the upper three rows of m to p as a point: p.w is ignored and taken as 1, so the
// translation column is added once, and the result's w is 1 whatever the bottom row holds.
math::float4 affine(const math::float4x4& m, const math::float4& p) {
    return math::float4(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                        m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                        m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3), 1.0f);
}

}  // namespace

DIPrimitive::DIPrimitive()
    : m_interleaved(false),
      m_auxVectorA(1, 0, 0, 0),
      m_auxVectorB(1, 0, 0, 0),
      m_boundsMin(0, 0, 0),
      m_boundsMax(0, 0, 0),
      m_boundsValue(0),
      m_arrays{},
      m_indices(nullptr),
      m_bonePaletteSize(0),
      m_maxVertices(0),
      m_maxIndices(0),
      m_vertexBegin(0),
      m_vertexEnd(0),
      m_indexBegin(0),
      m_indexEnd(0),
      m_auxVectorBIdentity(true) {}

DIPrimitive::~DIPrimitive() {
    // A device primitive's own freeStorage has already run in its destructor;
    // this frees what is left of the base.
    m_format = VertexFormat();
    m_maxVertices = m_maxIndices = 0;
    m_bonePalette.clear();
    m_bonePaletteSize = 0;
    DIPrimitive::freeStorage();
}

void DIPrimitive::initialize(const VertexFormat& format, int vertexCount, int indexCount) {
    if (vertexCount < 0 || indexCount < 0)
        throw GraphicsException(
            lang::Format("Primitive capacities must not be negative: {0} vertices, {1} indices", str(vertexCount),
                         str(indexCount)));
    // The sum is made in 64 bits so that large counts cannot wrap, and the extra 1 covers the
    // padding byte before the indices. One 15-byte vertex with 3 indices gives 15 + 6 + 1 = 22,
    // just what allocateStorage() needs. Both checks come before anything is released, so a
    // refused call leaves the primitive as it was.
    const int64_t bytes = int64_t(format.getVertexSize()) * vertexCount + 2 * int64_t(indexCount) + 1;
    if (bytes > kMaxBlockBytes)
        throw GraphicsException(lang::Format("Primitive of {0} vertices and {1} indices is too large",
                                             str(vertexCount), str(indexCount)));
    // The old format, capacities and palette go before freeStorage(), which is virtual, so an
    // override that looks at them finds an empty primitive rather than sizes whose storage is
    // being dropped.
    m_format = VertexFormat();
    m_maxVertices = m_maxIndices = 0;
    m_bonePalette.clear();
    m_bonePaletteSize = 0;
    freeStorage();
    m_format = format;
    m_maxVertices = vertexCount;
    m_maxIndices = indexCount;
    m_vertexBegin = 0;
    m_vertexEnd = vertexCount;
    m_indexBegin = 0;
    m_indexEnd = indexCount;
    // Runs last because an override may read the new format, capacities and ranges through the
    // getters.
    allocateStorage(m_format, vertexCount, indexCount);
}

// Lays out the block as vertex data, an optional padding byte, then indices. With 3 vertices of 5
// bytes the vertex data takes 15 bytes, the indices start at (15 + 1) & ~1 = 16, and 3 indices
// bring the total to 22.
void DIPrimitive::allocateStorage(const VertexFormat& format, int vertexCount, int indexCount) {
    const int64_t vertexBytes = int64_t(format.getVertexSize()) * vertexCount;
    // The index array starts on an even byte so that it is a proper uint16_t array.
    const int64_t indexOffset = (vertexBytes + 1) & ~int64_t(1);
    const int64_t total = indexOffset + (indexCount > 0 ? 2 * int64_t(indexCount) : 0);
    // The trailing parentheses zero the block, so attributes that are never set read from zero
    // bytes. An empty primitive still gets one byte.
    m_block.reset(new uint8_t[size_t(total > 0 ? total : 1)]());
    int64_t position = 0;
    const int align = format.getAttributeAlignment();
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a) {
        const VertexFormat::DataType t = format.getDataType(a);
        if (t == VertexFormat::NONE) {
            m_arrays[a] = nullptr;
            continue;
        }
        // Without interleaving, position steps over a whole array; with it, position is the
        // attribute's offset inside the first vertex. For 10 vertices with aligned sizes 12 and 4,
        // the second attribute starts at byte 120 or at byte 12. The vertex size must be at least
        // the sum of these aligned sizes, or the arrays would run into the indices.
        m_arrays[a] = m_block.get() + position;
        const int size = getAlignedDataTypeSize(t, align);
        position += m_interleaved ? size : int64_t(vertexCount) * size;
    }
    m_indices = indexCount > 0 ? reinterpret_cast<uint16_t*>(m_block.get() + indexOffset) : nullptr;
}

// The attribute and index pointers point into m_block, so they are cleared together with it and
// none is left dangling.
void DIPrimitive::freeStorage() {
    m_block.reset();
    std::fill(std::begin(m_arrays), std::end(m_arrays), nullptr);
    m_indices = nullptr;
}

// The end is computed in 64 bits, so a large first plus count cannot wrap past the test. With 10
// vertices, first 8 and count 2 pass because 10 is not above 10, while count 3 throws and names
// vertices 8 to 10. A count of 0 is accepted up to first = 10.
void DIPrimitive::checkVertexRange(int first, int count) const {
    if (first < 0 || count < 0 || int64_t(first) + count > m_maxVertices)
        throw GraphicsException(lang::Format("Vertices {0} to {1} lie outside the primitive's {2} vertices",
                                             str(first), str(int64_t(first) + count - 1), str(m_maxVertices)));
}

void DIPrimitive::checkIndexRange(int first, int count) const {
    if (first < 0 || count < 0 || int64_t(first) + count > m_maxIndices)
        throw GraphicsException(lang::Format("Indices {0} to {1} lie outside the primitive's {2} indices",
                                             str(first), str(int64_t(first) + count - 1), str(m_maxIndices)));
}

void DIPrimitive::checkIndexValue(uint32_t index) const {
    if (int64_t(index) >= m_maxVertices)
        throw GraphicsException(
            lang::Format("Index {0} addresses no vertex of the primitive's {1}", str(index), str(m_maxVertices)));
}

void DIPrimitive::checkDrawRanges() const {
    if (m_vertexBegin < 0 || m_vertexBegin > m_vertexEnd || m_vertexEnd > m_maxVertices)
        throw GraphicsException(lang::Format("Vertex range {0} to {1} lies outside the primitive's {2} vertices",
                                             str(m_vertexBegin), str(m_vertexEnd), str(m_maxVertices)));
    // Without indices only the vertex range matters; the index range is not examined and m_indices
    // is null.
    if (m_maxIndices == 0) return;
    if (m_indexBegin < 0 || m_indexBegin > m_indexEnd || m_indexEnd > m_maxIndices)
        throw GraphicsException(lang::Format("Index range {0} to {1} lies outside the primitive's {2} indices",
                                             str(m_indexBegin), str(m_indexEnd), str(m_maxIndices)));
    // The stored values are checked again because getIndexArray() hands out a writable pointer,
    // and writes through it bypass setIndices(). The cost grows with the length of the index
    // range.
    for (int i = m_indexBegin; i < m_indexEnd; ++i) checkIndexValue(m_indices[i]);
}

// Source elements are read tightly packed, one every getDataTypeSize(dataType) bytes, while the
// destination advances by the stride of the stored layout. An absent attribute or a count of zero
// or less returns 0 before the range check, so such a call does not throw even if first is out of
// range.
int DIPrimitive::setVertexData(int attribute, int first, const void* data, VertexFormat::DataType dataType,
                               int count) {
    const VertexFormat::DataType stored = m_format.getDataType(attribute);
    if (stored == VertexFormat::NONE || count <= 0) return 0;
    checkVertexRange(first, count);
    void* array;
    int stride;
    getVertexArray(attribute, &array, &stride);
    return convertData(static_cast<uint8_t*>(array) + std::ptrdiff_t(first) * stride, stride, stored, data,
                       getDataTypeSize(dataType), dataType, count);
}

// This and the following float4 setters differ only in the attribute they name. A caller can offer
// data for an attribute that the format lacks: nothing is stored and 0 comes back.
int DIPrimitive::setPositions(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_POSITION, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setTransformedPositions(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_POSITIONT, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setNormals(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_NORMAL, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setDiffuse(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_DIFFUSE, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setSpecular(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_SPECULAR, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setTangents(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_TANGENT, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setBoneWeights(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_BONEWEIGHTS, first, data, VertexFormat::FLOAT4, count);
}
int DIPrimitive::setBoneIndices(int first, const math::float4* data, int count) {
    return setVertexData(VertexFormat::DT_BONEINDICES, first, data, VertexFormat::FLOAT4, count);
}
// Layers 0 to 3 map to consecutive attributes from DT_TEX0, so layer 2 is DT_TEX0 + 2. Other
// layers are turned away first, since the sum would no longer name one of these four texture
// layers.
int DIPrimitive::setTexCoords(int first, int layer, const math::float4* data, int count) {
    if (layer < 0 || layer > 3) return 0;
    return setVertexData(VertexFormat::DT_TEX0 + layer, first, data, VertexFormat::FLOAT4, count);
}

void DIPrimitive::setAuxVectorB(const math::float4& v) {
    m_auxVectorB = v;
    m_auxVectorBIdentity = v.x == 1.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f;
}

// An element size other than 1, 2 or 4, or a count of zero or less, is ignored silently, while an
// index range outside the capacity throws.
void DIPrimitive::setIndices(int first, const void* data, int elementSize, int count) {
    if (elementSize != 1 && elementSize != 2 && elementSize != 4) return;
    if (count <= 0) return;
    checkIndexRange(first, count);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    auto value = [&](int i) -> uint16_t {
        if (elementSize == 1) return src[i];
        if (elementSize == 2) {
            uint16_t v;
            // Copying the bytes avoids a typed read, so the caller's data need not be aligned for
            // its element size.
            std::memcpy(&v, src + 2 * i, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        return uint16_t(v);
    };
    // All values are checked before any is written, so a refused call changes nothing.
    for (int i = 0; i < count; ++i) checkIndexValue(value(i));
    for (int i = 0; i < count; ++i) m_indices[first + i] = value(i);
}

// Passes 4 as the element size, which relies on int being 32 bits wide.
void DIPrimitive::setIndices(int first, const int* data, int count) {
    setIndices(first, data, 4, count);
}

// Collects the bones that carry weight into an ascending palette, then replaces each vertex's bone
// indices by positions in it. If bones 7 and 3 are in use, the palette is {3, 7}, and a stored 7
// becomes 1 and a stored 3 becomes 0. The original numbers then survive only in the palette, so
// run this once per set of bone indices: a second run would treat the positions as bone numbers.
void DIPrimitive::buildBonePalette() {
    if (!m_format.hasAttribute(VertexFormat::DT_BONEINDICES)) return;
    bool used[255] = {};
    for (int v = 0; v < m_maxVertices; ++v) {
        // The getters leave their output alone when the attribute is absent, so these zeros act as
        // defaults. Without a weight attribute no bone counts as used and the palette comes out
        // empty.
        math::float4 weights(0, 0, 0, 0), indices(0, 0, 0, 0);
        getBoneWeights(v, &weights, 1);
        getBoneIndices(v, &indices, 1);
        const float w[4] = {weights.x, weights.y, weights.z, weights.w};
        const float b[4] = {indices.x, indices.y, indices.z, indices.w};
        for (int k = 0; k < 4; ++k) {
            // Indices outside 0..254 (and NaN) name no bone of a palette.
            if (w[k] > 0.0f && b[k] >= 0.0f && b[k] < 255.0f) used[int(b[k])] = true;
        }
    }
    uint8_t position[255] = {};
    std::vector<uint8_t> palette;
    for (int i = 0; i < 255; ++i) {
        if (used[i]) {
            position[i] = uint8_t(palette.size());
            palette.push_back(uint8_t(i));
        }
    }
    m_bonePalette = palette;
    // At most 255 bones can be marked, so the count fits in eight bits.
    m_bonePaletteSize = uint8_t(palette.size());
    for (int v = 0; v < m_maxVertices; ++v) {
        math::float4 indices(0, 0, 0, 0);
        getBoneIndices(v, &indices, 1);
        // A bone that never had a positive weight keeps the initial position 0, and so does a
        // value outside 0..254 or NaN. The range test must come before the conversion to int, as
        // the result indexes a 255-entry array.
        auto remap = [&](float b) { return (b >= 0.0f && b < 255.0f) ? float(position[int(b)]) : 0.0f; };
        const math::float4 mapped(remap(indices.x), remap(indices.y), remap(indices.z), remap(indices.w));
        setBoneIndices(v, &mapped, 1);
    }
}

// A null pointer or a size of zero or less leaves the primitive without a palette, and
// getBonePalette() then returns null.
void DIPrimitive::setBonePalette(const uint8_t* data, int size) {
    m_bonePalette.clear();
    m_bonePaletteSize = 0;
    if (size <= 0 || !data) return;
    m_bonePalette.assign(data, data + size);
    m_bonePaletteSize = uint8_t(size);
}

// Either output pointer may be null if the caller does not want that value. The stride is the
// whole vertex when interleaved and the attribute's own aligned size otherwise. An absent
// attribute yields a null array, which sortTriangles() tests for.
int DIPrimitive::getVertexArray(int attribute, void** data, int* stride) {
    const VertexFormat::DataType t = m_format.getDataType(attribute);
    const int s = m_interleaved ? m_format.getVertexSize() : getAlignedDataTypeSize(t, m_format.getAttributeAlignment());
    if (data) *data = (attribute >= 0 && attribute < VertexFormat::ATTRIBUTE_COUNT) ? m_arrays[attribute] : nullptr;
    if (stride) *stride = s;
    return s;
}

void DIPrimitive::getIndexArray(uint16_t** data, int* stride) {
    if (data) *data = m_indices;
    if (stride) *stride = 2;
}

// The bounds are stored as given and not compared with the vertices. Sorting does not read them
// either: boundsCentre() works from the positions.
void DIPrimitive::setBounds(const math::float3& min, const math::float3& max, int value) {
    m_boundsMin = min;
    m_boundsMax = max;
    m_boundsValue = value;
}

// Output is written as float4, one every 16 bytes. If the attribute is absent, out is left
// untouched, so callers such as buildBonePalette() fill it with defaults first.
void DIPrimitive::getVertexData(int attribute, int first, math::float4* out, int count) {
    const VertexFormat::DataType stored = m_format.getDataType(attribute);
    if (stored == VertexFormat::NONE || count <= 0) return;
    checkVertexRange(first, count);
    void* array;
    int stride;
    getVertexArray(attribute, &array, &stride);
    convertData(out, 16, VertexFormat::FLOAT4, static_cast<uint8_t*>(array) + std::ptrdiff_t(first) * stride, stride,
                stored, count);
}

void DIPrimitive::getPositions(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_POSITION, first, out, count);
}
void DIPrimitive::getNormals(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_NORMAL, first, out, count);
}
void DIPrimitive::getDiffuse(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_DIFFUSE, first, out, count);
}
void DIPrimitive::getSpecular(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_SPECULAR, first, out, count);
}
void DIPrimitive::getTangents(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_TANGENT, first, out, count);
}
void DIPrimitive::getBoneWeights(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_BONEWEIGHTS, first, out, count);
}
void DIPrimitive::getBoneIndices(int first, math::float4* out, int count) {
    getVertexData(VertexFormat::DT_BONEINDICES, first, out, count);
}
void DIPrimitive::getTexCoords(int first, int layer, math::float4* out, int count) {
    if (layer < 0 || layer > 3) return;
    getVertexData(VertexFormat::DT_TEX0 + layer, first, out, count);
}

void DIPrimitive::getIndices(int first, int* out, int count) {
    if (count <= 0) return;
    checkIndexRange(first, count);
    for (int i = 0; i < count; ++i) out[i] = int(m_indices[first + i]);
}

// Room for t float keys, t 16-bit triangle numbers, n 16-bit scratch indices and the 4 guard
// bytes. For n = 7, t is 2 and the result is (7 + 2) * 2 + 8 + 4 = 30. A negative count is treated
// as zero and gives 4.
size_t DIPrimitive::sortBufferSize(int indexCount) {
    const size_t n = size_t(indexCount > 0 ? indexCount : 0), t = n / 3;
    return (n + t) * 2 + t * 4 + 4;
}

// Computes one distance key per triangle, sorts triangle numbers by key, then rebuilds the index
// array in that order. It covers the whole index array and not just the draw range; one or two
// indices left over after the last full triangle stay where they are.
void DIPrimitive::sortTriangles(const math::float4& reference, const math::float4x4& world,
                                const std::vector<math::float4x4>* boneMatrices, bool ascending,
                                std::vector<uint8_t>& workBuffer) {
    const int n = m_maxIndices, t = n / 3;
    workBuffer.resize(sortBufferSize(n));
    // The keys come first because floats need the strictest alignment here; 4 * t bytes later the
    // offset is still even, as the two uint16_t arrays require. For n = 7 the keys start at byte
    // 0, the order at 8, the scratch at 12 and the guard at 26.
    float* keys = reinterpret_cast<float*>(workBuffer.data());
    uint16_t* order = reinterpret_cast<uint16_t*>(workBuffer.data() + size_t(t) * 4);
    uint16_t* scratch = order + t;
    std::memcpy(workBuffer.data() + workBuffer.size() - 4, kGuard, 4);
    if (t == 0) return;
    // The loop below turns these values directly into position addresses, so each one has to name
    // a vertex first.
    for (int i = 0; i < 3 * t; ++i) checkIndexValue(m_indices[i]);

    const bool skin = boneMatrices && !boneMatrices->empty() && m_format.hasAttribute(VertexFormat::DT_BONEWEIGHTS);
    const VertexFormat::DataType positionType = m_format.getDataType(VertexFormat::DT_POSITION);
    void* positions;
    int positionStride;
    getVertexArray(VertexFormat::DT_POSITION, &positions, &positionStride);
    auto bone = [&](float index) -> const math::float4x4* {
        // A bone index outside the matrices leaves that influence untransformed.
        if (!(index >= 0.0f) || index >= float(boneMatrices->size())) return nullptr;
        return &(*boneMatrices)[size_t(index)];
    };
    for (int i = 0; i < t; ++i) {
        math::float4 sum(0, 0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = m_indices[3 * i + k];
            math::float4 p(0, 0, 0, 0);
            // Without a position array p stays at the origin.
            if (positions) readDataValue(positionType, static_cast<uint8_t*>(positions) + std::ptrdiff_t(v) * positionStride, p);
            if (skin) {
                math::float4 weights(0, 0, 0, 0), indices(0, 0, 0, 0);
                getBoneWeights(v, &weights, 1);
                getBoneIndices(v, &indices, 1);
                // Only the first weight is read, and the second bone gets the remainder: a weight
                // of 0.75 blends 0.75 of the first bone's result with 0.25 of the second's. The
                // third and fourth influences play no part in the sort.
                const float w = weights.x;
                const math::float4x4* a = bone(indices.x);
                const math::float4x4* b = bone(indices.y);
                const math::float4 pa = a ? affine(*a, p) : math::float4(p.x, p.y, p.z, 1.0f);
                const math::float4 pb = b ? affine(*b, p) : math::float4(p.x, p.y, p.z, 1.0f);
                p = pa * w + pb * (1.0f - w);
            }
            sum += p;
        }
        math::float4 centroid = sum * (1.0f / 3.0f);
        // The summed w depends on what the positions store, so it is set to 1 to let the world
        // translation apply exactly once.
        centroid.w = 1.0f;
        const math::float4 c = math::mul(world, centroid);
        const math::float4 d(c.x - reference.x, c.y - reference.y, c.z - reference.z, c.w - 1.0f);
        // The squared distance gives the same order as the distance without a square root. A
        // centroid 1, 2 and 2 away along the axes gets the key 1 + 4 + 4 = 9. The w difference
        // adds nothing as long as the world matrix keeps w at 1.
        keys[i] = math::dot(d, d);
        order[i] = uint16_t(i);
    }
    // std::sort is not stable, so triangles with equal keys may change places with each other.
    if (ascending)
        std::sort(order, order + t, [keys](uint16_t a, uint16_t b) { return keys[a] < keys[b]; });
    else
        std::sort(order, order + t, [keys](uint16_t a, uint16_t b) { return keys[a] > keys[b]; });
    // Triangles are gathered in scratch first, because writing straight into m_indices would
    // overwrite triangles still to be read. With order {1, 0}, the indices 0 1 2 3 4 5 become 3 4
    // 5 0 1 2.
    if (n >= 3) {
        for (int i = 0; i < t; ++i)
            for (int k = 0; k < 3; ++k) scratch[3 * i + k] = m_indices[3 * order[i] + k];
        std::memcpy(m_indices, scratch, size_t(3 * t) * 2);
    }
}

// Takes the middle of the box around all stored positions, whether or not an index uses them. With
// no vertices the two extremes cancel to 0 and the result is the origin.
math::float4 DIPrimitive::boundsCentre() {
    math::float4 lo(FLT_MAX, FLT_MAX, FLT_MAX, 0), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0);
    for (int v = 0; v < m_maxVertices; ++v) {
        math::float4 p(0, 0, 0, 0);
        getPositions(v, &p, 1);
        lo = math::float4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0);
        hi = math::float4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0);
    }
    return math::float4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
}

void DIPrimitive::sortBackToFront(const math::float4& reference, const math::float4x4& world,
                                  const std::vector<math::float4x4>* boneMatrices, std::vector<uint8_t>& workBuffer) {
    sortTriangles(reference, world, boneMatrices, false, workBuffer);
}

void DIPrimitive::sortFrontToBack(const math::float4& reference, const math::float4x4& world,
                                  const std::vector<math::float4x4>* boneMatrices, std::vector<uint8_t>& workBuffer) {
    sortTriangles(reference, world, boneMatrices, true, workBuffer);
}

// Centre and centroids are both in the primitive's own coordinates, so the identity matrix is
// passed and no bones are applied.
void DIPrimitive::sortInsideOut(std::vector<uint8_t>& workBuffer) {
    sortTriangles(boundsCentre(), math::float4x4(1.0f), nullptr, true, workBuffer);
}

void DIPrimitive::sortOutsideIn(std::vector<uint8_t>& workBuffer) {
    sortTriangles(boundsCentre(), math::float4x4(1.0f), nullptr, false, workBuffer);
}

}  // namespace gr
