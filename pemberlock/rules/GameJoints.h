#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "engine/lua/LuaTable.h"
#include "pemberlock/physics/JointRecord.h"

class GamePhysics;

// The scripts' joints: distance, weld, revolute and prismatic joints of the
// physics world (their records in GamePhysics::jointRecords) and timer
// joints, which only carry a removal delay (their records here). Each joint
// also has a record table under its name in objects.joints, kept in step
// with the joint.
//
// Joints are made and destroyed only while the world is not stepping; a
// call from a contact callback waits for the end of the step.
class GameJoints {
public:
    enum Kind { DISTANCE = 1, WELD = 2, REVOLUTE = 3, PRISMATIC = 4, TIMER = 5 };

    explicit GameJoints(GamePhysics& physics) : physics(physics) {}

    // The joint from its parameter table. anchors: the world anchor points
    // (x1, y1, x2, y2) of a distance joint with coordType 1 (the 6th to 9th
    // arguments of the script call). Refused with a warning, nothing made:
    // a kind outside 1 to 5, an end without an object (kinds 1 to 4), a
    // number that is not finite, a prismatic axis of length 0, objects.joints
    // holding something other than a table.
    void createJoint(const lua::LuaTable& parameters, const std::optional<std::array<float, 4>>& anchors);
    void setJointParameters(const lua::LuaTable& parameters);
    // Joint name to joint name for every physics joint that has the object
    // as an end.
    std::vector<std::string> getJointList(const std::string& objectName) const;
    void checkJointLimits(const std::string& name);
    void destroyJoint(const std::string& name);

    std::vector<JointRecord> timerJointRecords;

private:
    lua::LuaTable jointsTable();
    void create(const lua::LuaTable& parameters, const std::optional<std::array<float, 4>>& anchors);

    GamePhysics& physics;
};
