/*
 * Describes a vertex layout as one data type per attribute and computes sizes from it. All access
 * to the attribute fields goes through getDataType and setDataType, which check the range, so a
 * stored byte is a valid index into the type table. The vertex size is summed afresh on each call,
 * so changes to types or alignments take effect at once.
 */
#include "engine/gr/VertexFormat.h"

#include <cstring>

namespace gr {

namespace {

struct TypeInfo {
    int size;
    int components;
    int componentSize;
};

// Indexed by DataType, as size, components, component size. PACKED5551 is the exception to size =
// components x component size: its four fields share one 2-byte word.
constexpr TypeInfo kTypes[VertexFormat::DATATYPE_COUNT] = {
    {0, 0, 0},  {4, 1, 4},  {2, 1, 2}, {1, 1, 1}, {8, 2, 4}, {4, 2, 2}, {2, 2, 1}, {12, 3, 4}, {6, 3, 2},
    {3, 3, 1},  {16, 4, 4}, {8, 4, 2}, {4, 4, 1}, {2, 4, 2}, {4, 2, 2}, {6, 3, 2}, {8, 4, 2},
};

const char* const kAttributeNames[VertexFormat::ATTRIBUTE_COUNT] = {
    "DT_POSITION", "DT_POSITIONT", "DT_BONEWEIGHTS", "DT_BONEINDICES", "DT_NORMAL", "DT_DIFFUSE",
    "DT_SPECULAR", "DT_TEX0",      "DT_TEX1",        "DT_TEX2",        "DT_TEX3",   "DT_TANGENT",
};

bool known(VertexFormat::DataType type) {
    return int(type) >= 0 && int(type) < VertexFormat::DATATYPE_COUNT;
}

}  // namespace

VertexFormat::VertexFormat() : m_vertexAlignment(1), m_attributeAlignment(1) {
    // Zero is NONE, so a new format has no attributes.
    std::memset(m_fields, 0, sizeof m_fields);
}

void VertexFormat::addTexCoord(DataType type) {
    for (int a = DT_TEX0; a <= DT_TEX3; ++a) {
        if (getDataType(a) == NONE) {
            setDataType(a, type);
            return;
        }
    }
}

VertexFormat::DataType VertexFormat::getDataType(int attribute) const {
    if (attribute < 0 || attribute >= ATTRIBUTE_COUNT) return NONE;
    return DataType(m_fields[attribute]);
}

void VertexFormat::setDataType(int attribute, DataType type) {
    if (attribute < 0 || attribute >= ATTRIBUTE_COUNT) return;
    m_fields[attribute] = uint8_t(known(type) ? type : NONE);
}

const char* VertexFormat::getAttributeName(int attribute) {
    if (attribute < 0 || attribute >= ATTRIBUTE_COUNT) return "";
    return kAttributeNames[attribute];
}

int VertexFormat::getVertexSize() const {
    int size = 0;
    for (int a = 0; a < ATTRIBUTE_COUNT; ++a) {
        const DataType t = getDataType(a);
        if (t != NONE) size += getAlignedDataTypeSize(t, m_attributeAlignment);
    }
    // An alignment of 0 counts as 1, which avoids a division by zero below.
    const int va = m_vertexAlignment < 1 ? 1 : m_vertexAlignment;
    // With both alignments 4, a FLOAT3 and a BYTE3 take 12 + 4 = 16 bytes; a vertex alignment of
    // 32 makes that 32.
    return (size + va - 1) / va * va;
}

bool VertexFormat::operator==(const VertexFormat& o) const {
    // Equal formats can still differ in vertex size, as alignments play no part here.
    return std::memcmp(m_fields, o.m_fields, sizeof m_fields) == 0;
}

int getDataTypeSize(VertexFormat::DataType type) {
    return known(type) ? kTypes[type].size : 0;
}

int getAlignedDataTypeSize(VertexFormat::DataType type, int alignment) {
    if (alignment < 1) alignment = 1;
    // Division rather than a bit mask, so alignments need not be powers of two: size 6 at
    // alignment 4 gives 9 / 4 * 4 = 8.
    return (getDataTypeSize(type) + alignment - 1) / alignment * alignment;
}

int getComponentCount(VertexFormat::DataType type) {
    return known(type) ? kTypes[type].components : 0;
}

int getComponentSize(VertexFormat::DataType type) {
    return known(type) ? kTypes[type].componentSize : 0;
}

}  // namespace gr
