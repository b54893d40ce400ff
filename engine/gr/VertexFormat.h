#pragma once

#include <cstdint>

namespace gr {

// Which vertex attributes a primitive has and the data type each is stored
// in: one byte per attribute (four bits cannot hold HALF4, 16), and two
// alignments. Formats compare equal when their attribute fields are equal;
// alignments are not compared.
class VertexFormat {
public:
    enum Attribute {
        DT_POSITION = 0,
        DT_POSITIONT = 1,
        DT_BONEWEIGHTS = 2,
        DT_BONEINDICES = 3,
        DT_NORMAL = 4,
        DT_DIFFUSE = 5,
        DT_SPECULAR = 6,
        DT_TEX0 = 7,
        DT_TEX1 = 8,
        DT_TEX2 = 9,
        DT_TEX3 = 10,
        DT_TANGENT = 11,
        ATTRIBUTE_COUNT = 12
    };

    enum DataType {
        NONE = 0,
        FLOAT1 = 1,
        SHORT1 = 2,
        BYTE1 = 3,
        FLOAT2 = 4,
        SHORT2 = 5,
        BYTE2 = 6,
        FLOAT3 = 7,
        SHORT3 = 8,
        BYTE3 = 9,
        FLOAT4 = 10,
        SHORT4 = 11,
        BYTE4 = 12,
        PACKED5551 = 13,
        HALF2 = 14,
        HALF3 = 15,
        HALF4 = 16,
        DATATYPE_COUNT = 17
    };

    VertexFormat();

    void setPosition(DataType type) { setDataType(DT_POSITION, type); }
    void setDiffuse(DataType type) { setDataType(DT_DIFFUSE, type); }
    // The first free of the four texture-coordinate attributes; unchanged when all are in use.
    void addTexCoord(DataType type);

    // 0 (NONE) for an attribute outside 0..11.
    DataType getDataType(int attribute) const;
    // Replaces only that attribute's type; attributes outside 0..11 are
    // ignored, and a type outside NONE..HALF4 makes the attribute absent.
    void setDataType(int attribute, DataType type);
    bool hasAttribute(int attribute) const { return getDataType(attribute) != NONE; }

    void setAttributeAlignment(uint8_t alignment) { m_attributeAlignment = alignment; }
    uint8_t getAttributeAlignment() const { return m_attributeAlignment; }
    void setVertexAlignment(uint8_t alignment) { m_vertexAlignment = alignment; }
    uint8_t getVertexAlignment() const { return m_vertexAlignment; }

    // "DT_POSITION" ... "DT_TANGENT"; "" outside 0..11.
    static const char* getAttributeName(int attribute);

    // Sum of the present attributes' sizes, each rounded up to the attribute
    // alignment, then rounded up to the vertex alignment.
    int getVertexSize() const;

    bool operator==(const VertexFormat& o) const;
    bool operator!=(const VertexFormat& o) const { return !(*this == o); }

private:
    uint8_t m_fields[ATTRIBUTE_COUNT];
    uint8_t m_vertexAlignment;
    uint8_t m_attributeAlignment;
};

// Bytes of one value (0 for NONE and anything from DATATYPE_COUNT on).
int getDataTypeSize(VertexFormat::DataType type);
// The size rounded up to a multiple of alignment (an alignment below 1 counts as 1).
int getAlignedDataTypeSize(VertexFormat::DataType type, int alignment);
// Components of one value (0 for NONE and anything from DATATYPE_COUNT on).
int getComponentCount(VertexFormat::DataType type);
// Bytes of one component (4 for floats, 2 for shorts and halves, 1 for bytes,
// 2 for the packed word); 0 when the type has none.
int getComponentSize(VertexFormat::DataType type);

}  // namespace gr
