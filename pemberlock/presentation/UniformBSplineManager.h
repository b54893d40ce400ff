#pragma once

#include <memory>
#include <vector>

#include "engine/gr/Context.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/presentation/BSpline.h"

// The scripts' B-spline paths: "create" samples a path through control
// points, "getValueAt" and "getLength" read it by arc-length fraction,
// "drawWindSplines" draws a wind streak along it; "delete" and "clear" free
// them. A path's id is its slot, kept when others are deleted. The object
// stores itself in the given table as "UniformBSplineManager". Main thread
// only.
class UniformBSplineManager : public lua::LuaObject {
public:
    UniformBSplineManager(lua::LuaTable* target, lua::LuaState* state, gr::Context* context);
    ~UniformBSplineManager() override;

    // The path of an id, or null when the id is out of range or deleted.
    BSpline* find(float id) const;
    int countSlots() const { return static_cast<int>(m_splines.size()); }

    // The script methods (arguments from the first position).
    float create(lua::LuaTable points, float samplesPerSegment);
    int getValueAt(lua::LuaState* state);
    float getLength(float id);
    void remove(float id);
    void drawWindSplines(float id, float progress, float steps, float tailLength, float scale, float offsetX,
                         float offsetY, float zoom);
    void clear();

private:
    std::vector<std::unique_ptr<BSpline>> m_splines;
    gr::Context* m_context;
};
