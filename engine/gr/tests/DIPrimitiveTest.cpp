/*
 * Exercises gr::DIPrimitive through its public methods: the layout of its vertex arrays and 16-bit
 * indices, the ranges and capacities it refuses, the conversion to stored types, the bone palette
 * and the triangle sorts. Primitives come from a RecordingContext through Fixture::make, data goes
 * in through the setters, and the tests read it back through the getters, the raw arrays or
 * indices(). The sort tests build their input with triangles(), pass in a work buffer, and recover
 * the new order with triangleOrder(), which relies on no two triangles sharing a vertex.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/gr/DIPrimitive.h"
#include "engine/gr/GraphicsException.h"
#include "engine/gr/recording/RecordingContext.h"

using gr::DIPrimitive;
using gr::Primitive;
using gr::VertexFormat;

namespace {

struct Fixture {
    lang::Ptr<gr::RecordingContext> context{new gr::RecordingContext()};

    lang::Ptr<DIPrimitive> make(const VertexFormat& format, int vertices, int indices) {
        // The cast is unchecked. It relies on this context handing out a DIPrimitive for a
        // triangle list; any other type here would be undefined behaviour and not a failed test.
        return lang::Ptr<DIPrimitive>(static_cast<DIPrimitive*>(
            context->createPrimitive(Primitive::PRIMITIVE_TRIANGLE_LIST, format, vertices, indices, 0)));
    }
};

VertexFormat positions() {
    VertexFormat f;
    f.setPosition(VertexFormat::FLOAT3);
    return f;
}

// Reads the whole index capacity, whatever draw range is set, so a test also sees indices that a
// call should have left alone. The stored 16-bit values come back widened to int.
std::vector<int> indices(DIPrimitive& p) {
    std::vector<int> out(size_t(p.getMaxIndices()));
    p.getIndices(0, out.data(), p.getMaxIndices());
    return out;
}

TEST(DIPrimitiveTest, StorageAndRangesAfterInitialize) {
    Fixture f;
    VertexFormat format = positions();
    format.setDiffuse(VertexFormat::BYTE4);
    format.addTexCoord(VertexFormat::FLOAT2);
    lang::Ptr<DIPrimitive> p = f.make(format, 10, 12);
    EXPECT_EQ(p->getMaxVertices(), 10);
    EXPECT_EQ(p->getMaxIndices(), 12);
    EXPECT_EQ(p->getVertexBegin(), 0);
    EXPECT_EQ(p->getVertexEnd(), 10);
    EXPECT_EQ(p->getIndexEnd(), 12);
    EXPECT_FALSE(p->isInterleaved());
    void *pos, *diffuse, *tex;
    // The return value is the size of one element in bytes: FLOAT3 is 3 * 4 = 12, BYTE4 is 4 and
    // FLOAT2 is 2 * 4 = 8. With 10 vertices the arrays take 120, 40 and 80 bytes, which gives the
    // distances checked below.
    EXPECT_EQ(p->getVertexArray(VertexFormat::DT_POSITION, &pos, nullptr), 12);
    EXPECT_EQ(p->getVertexArray(VertexFormat::DT_DIFFUSE, &diffuse, nullptr), 4);
    EXPECT_EQ(p->getVertexArray(VertexFormat::DT_TEX0, &tex, nullptr), 8);
    // One array after the other, in attribute order, each for all vertices.
    EXPECT_EQ(static_cast<uint8_t*>(diffuse) - static_cast<uint8_t*>(pos), 120);
    EXPECT_EQ(static_cast<uint8_t*>(tex) - static_cast<uint8_t*>(diffuse), 40);
    // Starts as a non-null pointer so that the check for nullptr proves the call itself wrote it.
    // The format has no normals.
    void* normals = &pos;
    p->getVertexArray(VertexFormat::DT_NORMAL, &normals, nullptr);
    EXPECT_EQ(normals, nullptr);
    uint16_t* index;
    int stride;
    p->getIndexArray(&index, &stride);
    EXPECT_EQ(stride, 2);
    // The indices follow the last vertex array directly, 10 * 8 = 80 bytes after the texture
    // coordinates start, so vertices and indices lie in one block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(index) - static_cast<uint8_t*>(tex), 80);
    EXPECT_EQ(indices(*p), std::vector<int>(12, 0));
    EXPECT_TRUE(p->isAuxVectorBIdentity());
    EXPECT_EQ(p->getAuxVectorA(), math::float4(1, 0, 0, 0));
}

TEST(DIPrimitiveTest, SettersConvertToTheStoredType) {
    Fixture f;
    VertexFormat format = positions();
    format.setDiffuse(VertexFormat::BYTE4);
    lang::Ptr<DIPrimitive> p = f.make(format, 4, 0);
    // The fraction of 254.9 is cut off, not rounded. Rounding would store 255, which would read
    // back as -1 and not as the -2 expected below.
    const math::float4 colours[2] = {{254.9f, 1, 2, 3}, {4, 5, 6, 7}};
    EXPECT_EQ(p->setDiffuse(1, colours, 2), 2);
    math::float4 back[4];
    p->getDiffuse(0, back, 4);
    // Writing started at vertex 1, so vertex 0 still holds the zeros it was created with.
    EXPECT_EQ(back[0], math::float4(0, 0, 0, 0));
    EXPECT_EQ(back[1], math::float4(-2, 1, 2, 3));  // 254 read back as a signed byte
    EXPECT_EQ(back[2], math::float4(4, 5, 6, 7));
    // An attribute the format lacks: nothing written, 0 returned.
    EXPECT_EQ(p->setNormals(0, colours, 2), 0);
    EXPECT_EQ(p->setTexCoords(0, 4, colours, 1), 0);
    // A FLOAT3 position reads back with w = 0.
    const math::float4 pos(1, 2, 3, 4);
    p->setPositions(3, &pos, 1);
    p->getPositions(3, back, 1);
    EXPECT_EQ(back[0], math::float4(1, 2, 3, 0));
}

TEST(DIPrimitiveTest, RangesOutsideTheCapacitiesAreRefused) {
    Fixture f;
    lang::Ptr<DIPrimitive> p = f.make(positions(), 4, 6);
    const math::float4 data[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    // A range is refused when its start plus its count passes the capacity, even if its start is
    // valid: 2 + 3 = 5 of 4 vertices here, 3 + 2 = 5 in the getter below, and 5 + 3 = 8 of 6
    // indices after that.
    EXPECT_THROW(p->setPositions(2, data, 3), gr::GraphicsException);
    EXPECT_THROW(p->setPositions(-1, data, 1), gr::GraphicsException);
    math::float4 out[3];
    EXPECT_THROW(p->getPositions(3, out, 2), gr::GraphicsException);
    const uint16_t ix[3] = {0, 1, 2};
    EXPECT_THROW(p->setIndices(5, ix, 2, 3), gr::GraphicsException);
    int wide[3];
    EXPECT_THROW(p->getIndices(4, wide, 3), gr::GraphicsException);
    // An index that addresses no vertex is refused, and nothing of the call is written.
    const uint16_t bad[3] = {1, 2, 4};
    EXPECT_THROW(p->setIndices(0, bad, 2, 3), gr::GraphicsException);
    // The indices 1 and 2 come before the bad 4 and are valid by themselves. Zeros everywhere show
    // that the whole input is checked before the first write.
    EXPECT_EQ(indices(*p), std::vector<int>(6, 0));
    // EXPECT_THROW does not expose the message, so the call is repeated to read it. A call that
    // did not throw would pass unnoticed here, but the check above already covers that.
    try {
        p->setIndices(0, bad, 2, 3);
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "Index 4 addresses no vertex of the primitive's 4");
    }
    // Indices written past the setters (through the raw array) are caught before a draw.
    uint16_t* raw;
    p->getIndexArray(&raw, nullptr);
    // With 4 vertices the valid indices are 0 to 3. The raw pointer skips the check of setIndices,
    // so checkDrawRanges has to look at the index values as well as the range limits.
    raw[5] = 9;
    EXPECT_THROW(p->checkDrawRanges(), gr::GraphicsException);
    raw[5] = 3;
    EXPECT_NO_THROW(p->checkDrawRanges());
    // The setter accepts an end past the capacity of 4; the error comes later, from
    // checkDrawRanges.
    p->setVertexEnd(5);
    EXPECT_THROW(p->checkDrawRanges(), gr::GraphicsException);
}

// Index values have 16 bits but positions in the index array need more. Held in 16 bits, the end
// 65538 would wrap to 2 and the begin 65536 to 0. The indices are never set: they start as 0,
// which is valid for 3 vertices, so the draw check passes.
TEST(DIPrimitiveTest, IndexRangesReachPast65536) {
    Fixture f;
    lang::Ptr<DIPrimitive> p = f.make(positions(), 3, 65538);
    EXPECT_EQ(p->getIndexBegin(), 0);
    EXPECT_EQ(p->getIndexEnd(), 65538);
    EXPECT_NO_THROW(p->checkDrawRanges());
    p->setIndexBegin(65536);
    EXPECT_EQ(p->getIndexBegin(), 65536);
    EXPECT_NO_THROW(p->checkDrawRanges());
    p->setIndexEnd(65539);
    EXPECT_THROW(p->checkDrawRanges(), gr::GraphicsException);
    // The valid end is restored first, so the next failure can come from the negative begin alone.
    p->setIndexEnd(65538);
    p->setIndexBegin(-1);
    EXPECT_THROW(p->checkDrawRanges(), gr::GraphicsException);
}

TEST(DIPrimitiveTest, CapacitiesThatCannotBeHeldAreRefused) {
    Fixture f;
    VertexFormat big = positions();
    big.setDataType(VertexFormat::DT_TANGENT, VertexFormat::FLOAT4);
    // A vertex takes 12 + 16 = 28 bytes, so 2147483647 of them need about 60 GB. That byte count
    // does not fit in 32 bits and must be refused, not wrapped to a small allocation.
    EXPECT_THROW(f.make(big, 0x7FFFFFFF, 0), gr::GraphicsException);
    EXPECT_THROW(f.make(positions(), -1, 0), gr::GraphicsException);
    EXPECT_THROW(f.make(positions(), 3, -3), gr::GraphicsException);
    // Zero capacities are valid, unlike negative ones. A null source is accepted when the count is
    // 0, and an empty primitive passes the draw check.
    lang::Ptr<DIPrimitive> empty = f.make(positions(), 0, 0);
    EXPECT_EQ(empty->setPositions(0, nullptr, 0), 0);
    EXPECT_NO_THROW(empty->checkDrawRanges());
}

TEST(DIPrimitiveTest, IndexElementSizes) {
    Fixture f;
    // 5000 vertices leave room for the converted values below. The index is judged after it is cut
    // to 16 bits: 70000 becomes 70000 - 65536 = 4464, which is below 5000 and is accepted,
    // although 70000 itself addresses no vertex.
    lang::Ptr<DIPrimitive> p = f.make(positions(), 5000, 6);
    // 200 and 255 would turn negative if the single bytes were read as signed.
    const uint8_t bytes[3] = {7, 200, 255};
    p->setIndices(0, bytes, 1, 3);
    const int32_t wide[2] = {70000, 3};
    p->setIndices(3, wide, 4, 2);
    const uint8_t odd[3] = {1, 1, 1};
    p->setIndices(0, odd, 3, 1);  // element size 3: nothing
    EXPECT_EQ(indices(*p), (std::vector<int>{7, 200, 255, 4464, 3, 0}));
    // 65537 is cut to 65537 - 65536 = 1, so the int overload wraps in the same way as the 4-byte
    // element size.
    const int ints[1] = {65535 + 2};
    p->setIndices(5, ints, 1);
    EXPECT_EQ(indices(*p)[5], 1);
}

TEST(DIPrimitiveTest, AuxVectorBIdentity) {
    Fixture f;
    lang::Ptr<DIPrimitive> p = f.make(positions(), 1, 0);
    // -0.0f equals 0 as a number but has different bits, so this fails if the identity test
    // compares memory and not values.
    p->setAuxVectorB(math::float4(1, -0.0f, 0, 0));
    EXPECT_TRUE(p->isAuxVectorBIdentity());
    p->setAuxVectorB(math::float4(1, 0, 0, 1));
    EXPECT_FALSE(p->isAuxVectorBIdentity());
    EXPECT_EQ(p->getAuxVectorB(), math::float4(1, 0, 0, 1));
}

TEST(DIPrimitiveTest, BonePalette) {
    Fixture f;
    VertexFormat format = positions();
    format.setDataType(VertexFormat::DT_BONEWEIGHTS, VertexFormat::FLOAT4);
    format.setDataType(VertexFormat::DT_BONEINDICES, VertexFormat::BYTE4);
    lang::Ptr<DIPrimitive> p = f.make(format, 3, 0);
    const math::float4 weights[3] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}};
    const math::float4 bones[3] = {{9, 3, 0, 0}, {5, 9, 7, 0}, {5, 0, 0, 0}};
    p->setBoneWeights(0, weights, 3);
    p->setBoneIndices(0, bones, 3);
    // Weights and indices must both be set before this call, because the weights decide which
    // bones count. It collects the bones in use and rewrites the stored bone indices as positions
    // in the palette.
    p->buildBonePalette();
    ASSERT_EQ(p->getBonePaletteSize(), 2);
    // The palette is sorted by bone number, not by first use: vertex 0 uses bone 9 before vertex 1
    // uses bone 5. Bone 5 therefore becomes 0 and bone 9 becomes 1, so vertex 1 turns from (5, 9,
    // 7, 0) into (0, 1, 0, 0).
    EXPECT_EQ(p->getBonePalette()[0], 5);
    EXPECT_EQ(p->getBonePalette()[1], 9);
    math::float4 out[3];
    p->getBoneIndices(0, out, 3);
    // Bones with zero weight (3, 7) are not in the palette and map to 0.
    EXPECT_EQ(out[0], math::float4(1, 0, 0, 0));
    EXPECT_EQ(out[1], math::float4(0, 1, 0, 0));
    EXPECT_EQ(out[2], math::float4(0, 0, 0, 0));
    const uint8_t palette[3] = {1, 2, 3};
    p->setBonePalette(palette, 3);
    EXPECT_EQ(p->getBonePaletteSize(), 3);
    // A count of 0 removes the palette even though the pointer is valid, and the getter then
    // returns nullptr.
    p->setBonePalette(palette, 0);
    EXPECT_EQ(p->getBonePaletteSize(), 0);
    EXPECT_EQ(p->getBonePalette(), nullptr);
}

// Triangle i of the fixture has its centroid at (xs[i], ys[i], 0) (y 0 when not given).
lang::Ptr<DIPrimitive> triangles(Fixture& f, const std::vector<float>& xs, int extraIndices = 0,
                                 const std::vector<float>& ys = {}) {
    // Three vertices of its own for each triangle, so index / 3 gives the triangle number after
    // any reordering of whole triangles.
    const int t = int(xs.size());
    VertexFormat format = positions();
    format.setDataType(VertexFormat::DT_BONEWEIGHTS, VertexFormat::FLOAT1);
    format.setDataType(VertexFormat::DT_BONEINDICES, VertexFormat::BYTE2);
    lang::Ptr<DIPrimitive> p = f.make(format, 3 * t, 3 * t + extraIndices);
    std::vector<int> ix;
    for (int i = 0; i < t; ++i) {
        const float y = ys.empty() ? 0.0f : ys[size_t(i)];
        // The offsets cancel out in the mean: x gets -1 + 1 + 0 and y gets -1 - 1 + 2, so the
        // centroid is exactly (xs[i], y, 0).
        const math::float4 corners[3] = {{xs[i] - 1, y - 1, 0, 1}, {xs[i] + 1, y - 1, 0, 1}, {xs[i], y + 2, 0, 1}};
        p->setPositions(3 * i, corners, 3);
        for (int k = 0; k < 3; ++k) ix.push_back(3 * i + k);
    }
    // The value 1 addresses an existing vertex and differs from the initial 0, so a lost or
    // cleared trailing index shows up.
    for (int k = 0; k < extraIndices; ++k) ix.push_back(1);
    p->setIndices(0, ix.data(), int(ix.size()));
    return p;
}

// The order of the triangles after a sort, by their first index.
std::vector<int> triangleOrder(DIPrimitive& p) {
    std::vector<int> order;
    const std::vector<int> ix = indices(p);
    // The bound i + 2 stops before an incomplete last triangle, so extra indices add nothing to
    // the order.
    for (size_t i = 0; i + 2 < ix.size(); i += 3) order.push_back(ix[i] / 3);
    return order;
}

TEST(DIPrimitiveTest, SortsWithTheirGuardBytes) {
    struct Row {
        const char* what;
        std::vector<float> xs, ys;
        std::function<void(DIPrimitive&, std::vector<uint8_t>&)> sort;
        std::vector<int> order;
    };
    const math::float4x4 identity(1.0f);
    const math::float4 origin(0, 0, 0, 1);
    // From the origin the squared distances of 1, 10 and 5 are 1, 100 and 25. In the last two rows
    // they are 96.5, 102.5 and 12.5 from the box centre. The mean of the vertices, about (10.67,
    // 2), would put triangle 1 nearer than triangle 0, so these rows also tell the two kinds of
    // centre apart.
    const Row rows[] = {
        {"back to front", {1, 10, 5}, {}, [&](DIPrimitive& p, auto& w) { p.sortBackToFront(origin, identity, nullptr, w); },
         {1, 2, 0}},
        {"front to back", {1, 10, 5}, {}, [&](DIPrimitive& p, auto& w) { p.sortFrontToBack(origin, identity, nullptr, w); },
         {0, 2, 1}},
        {"front to back from x = 10", {1, 10, 5}, {},
         [&](DIPrimitive& p, auto& w) { p.sortFrontToBack(math::float4(10, 0, 0, 1), identity, nullptr, w); },
         {1, 2, 0}},
        // The centre of the bounding box of all vertices: (10.5, 3.5), from x 0..21 and y -1..8.
        {"inside out", {1, 20, 11}, {6, 0, 0}, [&](DIPrimitive& p, auto& w) { p.sortInsideOut(w); }, {2, 0, 1}},
        {"outside in", {1, 20, 11}, {6, 0, 0}, [&](DIPrimitive& p, auto& w) { p.sortOutsideIn(w); }, {1, 0, 2}},
    };
    for (const Row& row : rows) {
        Fixture f;
        lang::Ptr<DIPrimitive> p = triangles(f, row.xs, 0, row.ys);
        // Too small and filled with junk: the sort has to resize the buffer itself and must not
        // depend on what it held.
        std::vector<uint8_t> work(3, 0xAA);
        row.sort(*p, work);
        EXPECT_EQ(triangleOrder(*p), row.order) << row.what;
        ASSERT_EQ(work.size(), DIPrimitive::sortBufferSize(9)) << row.what;
        // Two bytes for each of the 9 indices and 3 triangles, a 4-byte key for each triangle and
        // 4 guard bytes: 24 + 12 + 4 = 40.
        EXPECT_EQ(work.size(), size_t((9 + 3) * 2 + 3 * 4 + 4));
        // Four bytes are compared, so the terminating zero of "ok!" belongs to the guard.
        EXPECT_EQ(std::memcmp(work.data() + work.size() - 4, "ok!", 4), 0) << row.what;
    }
}

TEST(DIPrimitiveTest, SortLeavesTheIndicesPastTheLastTriangle) {
    Fixture f;
    lang::Ptr<DIPrimitive> p = triangles(f, {1, 10}, 1);  // 7 indices: 2 triangles and one more
    std::vector<uint8_t> work(100, 0xAA);                 // a larger buffer is shortened
    p->sortBackToFront(math::float4(0, 0, 0, 1), math::float4x4(1.0f), nullptr, work);
    EXPECT_EQ(indices(*p), (std::vector<int>{3, 4, 5, 0, 1, 2, 1}));
    EXPECT_EQ(work.size(), size_t((7 + 2) * 2 + 2 * 4 + 4));
    EXPECT_EQ(std::memcmp(work.data() + work.size() - 4, "ok!", 4), 0);
    // The keys are the squared distances of the centroids: (1, 0, 0) and (10, 0, 0).
    float keys[2];
    // The keys lie at the start of the buffer in the original triangle order, not the sorted one:
    // triangle 0 is first although it is drawn last. Copying avoids reading floats through a byte
    // pointer.
    std::memcpy(keys, work.data(), 8);
    EXPECT_FLOAT_EQ(keys[0], 1.0f);
    EXPECT_FLOAT_EQ(keys[1], 100.0f);

    lang::Ptr<DIPrimitive> two = f.make(positions(), 3, 2);  // no whole triangle
    std::vector<uint8_t> small;
    two->sortBackToFront(math::float4(0, 0, 0, 1), math::float4x4(1.0f), nullptr, small);
    // Without a whole triangle there are no keys, but the buffer still gets room for 2 indices and
    // the guard: 4 + 4 = 8 bytes.
    EXPECT_EQ(small.size(), size_t(2 * 2 + 4));
    EXPECT_EQ(std::memcmp(small.data() + 4, "ok!", 4), 0);
}

TEST(DIPrimitiveTest, SortUsesTheWorldTransformAndTwoBoneSkinning) {
    Fixture f;
    lang::Ptr<DIPrimitive> p = triangles(f, {1, 10});
    math::float4x4 world(1.0f);
    // Row 0, column 3 is the translation in x. The centroids move from 1 and 10 to -9 and 0, with
    // squared distances 81 and 0, which reverses the order of the untransformed triangles.
    world(0, 3) = -10;  // moves triangle 1 onto the reference point
    std::vector<uint8_t> work;
    p->sortFrontToBack(math::float4(0, 0, 0, 1), world, nullptr, work);
    EXPECT_EQ(triangleOrder(*p), (std::vector<int>{1, 0}));

    // Bone 1 moves by +20; triangle 0 (indices 0..2) is fully on bone 1, so it goes farthest.
    lang::Ptr<DIPrimitive> q = triangles(f, {1, 10});
    const math::float4 weights[6] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    const math::float4 bones[6] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {7, 0, 0, 0}};
    q->setBoneWeights(0, weights, 6);
    q->setBoneIndices(0, bones, 6);
    std::vector<math::float4x4> matrices(2, math::float4x4(1.0f));
    // Triangle 0 moves from x = 1 to 21 and gets key 441, against 100 for triangle 1. Without the
    // bone matrices the keys would be 1 and 100 and the order would be the opposite.
    matrices[1](0, 3) = 20;
    q->sortBackToFront(math::float4(0, 0, 0, 1), math::float4x4(1.0f), &matrices, work);
    EXPECT_EQ(triangleOrder(*q), (std::vector<int>{0, 1}));  // bone index 7 (no such matrix) stays in place
}

}  // namespace
