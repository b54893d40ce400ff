/*
 * Creates, adjusts, lists and destroys the joints that scripts describe with Lua tables. A joint
 * lives in two places that are kept in step by name: a C++ record, in physics.jointRecords or for
 * timers in timerJointRecords, and a table of its settings in objects.joints. create checks all it
 * needs before it builds the Box2D joint and registers both only at the end, so a refused joint
 * leaves no trace but a warning. Creating, changing and destroying are postponed while the physics
 * is locked, because Box2D does not allow such changes during a step.
 */
#include "pemberlock/rules/GameJoints.h"

#include <cfloat>
#include <cmath>

#include "engine/lang/Log.h"
#include "pemberlock/physics/DistanceJointSpring.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

constexpr float PI = 3.1415927f;

// A macro rather than a function, so that __FILE__ and __LINE__ name the place of the warning.
#define JOINT_WARN(function, ...) \
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, __VA_ARGS__)

// Typed reads of the parameter table; a value of another Lua type counts as absent.
struct Parameters {
    // A reference, so the table must outlive this reader.
    const lua::LuaTable& t;
    bool bad = false;  // some number given was not finite
    // An absent value quietly gives the fallback, while NaN or infinity also sets bad. The flag
    // stays set, so a caller can read all its numbers first and test once before creating
    // anything.
    float number(const char* key, float fallback) {
        const auto v = LuaFields::number(t, key);
        if (!v) return fallback;
        if (!std::isfinite(*v)) {
            bad = true;
            return fallback;
        }
        return static_cast<float>(*v);
    }
    bool flag(const char* key, bool fallback) const { return LuaFields::boolean(t, key).value_or(fallback); }
    std::string text(const char* key) const { return LuaFields::string(t, key).value_or(""); }
};

}  // namespace

// Creates objects.joints on first use. Only nil is replaced; a value of another type is left
// alone, which is why create refuses it beforehand.
lua::LuaTable GameJoints::jointsTable() {
    lua::LuaTable objects = physics.getObjectsTable();
    if (LuaFields::isNil(objects, "joints")) objects.set("joints", lua::LuaTable(objects.getState()));
    return objects.get<lua::LuaTable>("joints");
}

void GameJoints::createJoint(const lua::LuaTable& parameters, const std::optional<std::array<float, 4>>& anchors) {
    if (physics.isLocked()) {
        // Captured by value because the caller's references may be gone when the queued call runs.
        // It goes straight to create, and this object must still exist by then.
        physics.runWhenUnlocked([this, parameters, anchors] { create(parameters, anchors); });
        return;
    }
    create(parameters, anchors);
}

void GameJoints::create(const lua::LuaTable& table, const std::optional<std::array<float, 4>>& anchors) {
    Parameters in{table};
    // Kept as a float so that a fraction can be detected: type 2.5 is cut to 2, differs from 2.5
    // and is refused. A missing type reads as 0 and is refused too.
    const float typeNumber = in.number("type", 0);
    const int type = static_cast<int>(typeNumber);
    const std::string name = in.text("name");
    const std::string end1 = in.text("end1");
    const std::string end2 = in.text("end2");
    // Rounded to the nearest whole number, so 0.6 becomes 1 and 1.5 becomes 2. The bound of 2.0e9
    // keeps the cast within int32_t. Anything unusable becomes 0 without setting in.bad, since the
    // value is not read through in.
    const auto coordValue = LuaFields::number(table, "coordType");
    const int32_t coordType = coordValue && std::isfinite(*coordValue) && std::fabs(*coordValue) < 2.0e9
                                  ? static_cast<int32_t>(std::floor(*coordValue + 0.5))
                                  : 0;
    if (typeNumber != static_cast<float>(type) || type < DISTANCE || type > TIMER) {
        JOINT_WARN("createJoint", "Joint %s has type %g, not 1 to 5; not created", name.c_str(),
                   static_cast<double>(typeNumber));
        return;
    }
    // Checked before any joint exists, because the record written at the very end needs a table to
    // go into.
    if (!LuaFields::isNil(physics.getObjectsTable(), "joints") &&
        !LuaFields::isTable(physics.getObjectsTable(), "joints")) {
        JOINT_WARN("createJoint", "objects.joints is not a table; joint %s not created", name.c_str());
        return;
    }
    GameObject* a = physics.find(end1);
    GameObject* b = physics.find(end2);
    // A timer has no Box2D joint and so needs neither end. The other types need two bodies, and
    // Box2D cannot join a body to itself.
    if (type != TIMER && (!a || !b || !a->body || !b->body || a == b)) {
        JOINT_WARN("createJoint", "Joint %s needs two different objects, %s and %s; not created", name.c_str(),
                   end1.c_str(), end2.c_str());
        return;
    }
    // A non-finite anchor only sets in.bad here; each case below tests it before creating its
    // joint.
    const float x1 = in.number("x1", 0), y1 = in.number("y1", 0);
    const float x2 = in.number("x2", 0), y2 = in.number("y2", 0);

    // A fresh table with the settings in effect, defaults included, instead of the caller's table.
    lua::LuaTable record(table.getState());
    record.set("name", name);
    record.set("end1", end1);
    record.set("end2", end2);
    record.set("type", typeNumber);
    record.set("coordType", static_cast<float>(coordType));
    // These two are recorded only when given, so their absence stays visible in the record.
    if (auto breakable = LuaFields::boolean(table, "breakable")) record.set("breakable", *breakable);
    if (auto force = LuaFields::number(table, "breakForce")) record.set("breakForce", static_cast<float>(*force));
    auto anchorsInto = [&](const b2Vec2& p, const b2Vec2& q) {
        record.set("x1", p.x);
        record.set("y1", p.y);
        record.set("x2", q.x);
        record.set("y2", q.y);
    };

    const bool collide = in.flag("collideConnected", false);
    // Stays null for a timer.
    b2Joint* joint = nullptr;
    // Returns void, so a case can log and leave create in a single return statement.
    auto refuse = [&](const char* why) {
        JOINT_WARN("createJoint", "Joint %s: %s; not created", name.c_str(), why);
    };
    switch (type) {
        case DISTANCE: {
            const float frequency = in.number("frequency", 4.0f);
            const float dampingRatio = in.number("dampingRatio", 0.5f);
            // The anchors did not pass through in, so they need a finite check of their own. It
            // applies whatever the coordType is.
            if (in.bad || (anchors && !(std::isfinite((*anchors)[0]) && std::isfinite((*anchors)[1]) &&
                                        std::isfinite((*anchors)[2]) && std::isfinite((*anchors)[3])))) {
                return refuse("a number is not finite");
            }
            b2DistanceJointDef def;
            def.bodyA = a->body;
            def.bodyB = b->body;
            const b2Vec2 pa = a->body->GetPosition(), pb = b->body->GetPosition();
            def.localAnchorA.SetZero();
            def.localAnchorB.SetZero();
            def.length = 1.0f;
            if (coordType == 0) {
                // Joins the body positions at their present distance: bodies at (0, 0) and (3, 4)
                // give a length of 5.
                def.length = (pb - pa).Length();
                anchorsInto(pa, pb);
            } else if (coordType == 1) {
                // World anchors come from the separate argument and not from x1 to y2; without it
                // both are the origin.
                const std::array<float, 4> w = anchors.value_or(std::array<float, 4>{0, 0, 0, 0});
                const b2Vec2 wa(w[0], w[1]), wb(w[2], w[3]);
                // The bodies' rotation is not applied to these anchors.
                def.localAnchorA = wa - pa;
                def.localAnchorB = wb - pb;
                def.length = (wb - wa).Length();
                anchorsInto(wa, wb);
            } else if (coordType == 2) {
                def.localAnchorA.Set(x1, y1);
                def.localAnchorB.Set(x2, y2);
                // Local anchors are turned into world points first, so the bodies' rotation counts
                // in the length. The record keeps them in local form, unlike the two cases above.
                def.length = (b->body->GetWorldPoint(def.localAnchorB) - a->body->GetWorldPoint(def.localAnchorA)).Length();
                anchorsInto(def.localAnchorA, def.localAnchorB);
            } else {
                // An unknown coordType keeps the zero anchors and the length of 1 set above, and
                // records the body positions.
                anchorsInto(pa, pb);
            }
            // The joint starts with no range between shortest and longest; frequency and damping
            // are handed to DistanceJointSpring once the joint exists.
            def.minLength = def.maxLength = def.length;
            def.collideConnected = collide;
            // CreateJoint returns null in a locked world and the next line dereferences the
            // result, so create must run only when unlocked.
            joint = physics.getWorld()->CreateJoint(&def);
            DistanceJointSpring::apply(*static_cast<b2DistanceJoint*>(joint), frequency, dampingRatio);
            record.set("frequency", frequency);
            record.set("dampingRatio", dampingRatio);
            record.set("collideConnected", collide);
            break;
        }
        case WELD: {
            if (in.bad) return refuse("a number is not finite");
            const b2Vec2 wa = a->body->GetWorldPoint(b2Vec2(x1, y1));
            const b2Vec2 wb = b->body->GetWorldPoint(b2Vec2(x2, y2));
            b2WeldJointDef def;
            // The two local points need not coincide: world points (2, 0) and (4, 2) weld at their
            // midpoint (3, 1). Initialize also takes the current relative angle as the one to
            // hold. The record keeps the local points, not the midpoint.
            def.Initialize(a->body, b->body, 0.5f * (wa + wb));
            def.collideConnected = collide;
            joint = physics.getWorld()->CreateJoint(&def);
            record.set("x1", x1);
            record.set("x2", x2);
            record.set("y1", y1);
            record.set("y2", y2);
            record.set("collideConnected", collide);
            break;
        }
        case REVOLUTE: {
            b2RevoluteJointDef def;
            // Only the first anchor places the pivot; x2 and y2 are merely recorded. Initialize
            // takes the current relative angle as zero, so the limits count from the pose at
            // creation.
            def.Initialize(a->body, b->body, a->body->GetWorldPoint(b2Vec2(x1, y1)));
            def.enableMotor = in.flag("motor", false);
            def.motorSpeed = in.number("motorSpeed", 0);
            def.maxMotorTorque = in.number("maxTorque", 10000);
            def.enableLimit = in.flag("limit", false);
            def.lowerAngle = in.number("lowerLimit", 0);
            def.upperAngle = in.number("upperLimit", PI);
            def.collideConnected = collide;
            // Box2D has no such setting; it is only stored in the record.
            const bool backAndForth = in.flag("backAndForth", false);
            // Tested after the last number is read, so one check covers anchors, motor and limits.
            if (in.bad) return refuse("a number is not finite");
            // Checked even with the limit off, because setJointParameters can switch it on later
            // without giving new limits.
            if (def.lowerAngle > def.upperAngle) return refuse("its lower limit is above its upper limit");
            joint = physics.getWorld()->CreateJoint(&def);
            record.set("x1", x1);
            record.set("x2", x2);
            record.set("y1", y1);
            record.set("y2", y2);
            record.set("motor", def.enableMotor);
            record.set("motorSpeed", def.motorSpeed);
            record.set("maxTorque", def.maxMotorTorque);
            record.set("limit", def.enableLimit);
            record.set("lowerLimit", def.lowerAngle);
            record.set("upperLimit", def.upperAngle);
            record.set("backAndForth", backAndForth);
            record.set("collideConnected", collide);
            break;
        }
        case PRISMATIC: {
            const b2Vec2 axis(in.number("worldAxisX", 0), in.number("worldAxisY", 0));
            b2PrismaticJointDef def;
            // Limit, motor and backAndForth default to true here but to false for a revolute
            // joint.
            def.enableLimit = in.flag("limit", true);
            def.lowerTranslation = in.number("lowerLimit", 0);
            def.upperTranslation = in.number("upperLimit", 5.0f);
            def.enableMotor = in.flag("motor", true);
            def.motorSpeed = in.number("motorSpeed", 0);
            // The same "maxTorque" key serves both motor types; for a sliding joint it is a force.
            def.maxMotorForce = in.number("maxTorque", 10000);
            const bool backAndForth = in.flag("backAndForth", true);
            if (in.bad) return refuse("a number is not finite");
            // An axis of length 0 gives Box2D no direction to slide along.
            if (axis.Length() < b2_epsilon) return refuse("its axis (worldAxisX, worldAxisY) has length 0");
            if (def.lowerTranslation > def.upperTranslation) return refuse("its lower limit is above its upper limit");
            // The axis is given in world space and Initialize converts it to body a's frame, so it
            // turns with that body. Box2D normalizes it, so its length does not scale the limits.
            def.Initialize(a->body, b->body, a->body->GetWorldPoint(b2Vec2(x1, y1)), axis);
            def.collideConnected = collide;
            joint = physics.getWorld()->CreateJoint(&def);
            record.set("x1", x1);
            record.set("x2", x2);
            record.set("y1", y1);
            record.set("y2", y2);
            record.set("limit", def.enableLimit);
            record.set("lowerLimit", def.lowerTranslation);
            record.set("upperLimit", def.upperTranslation);
            record.set("motor", def.enableMotor);
            record.set("motorSpeed", def.motorSpeed);
            record.set("maxTorque", def.maxMotorForce);
            record.set("worldAxisX", axis.x);
            record.set("worldAxisY", axis.y);
            record.set("collideConnected", collide);
            record.set("backAndForth", backAndForth);
            break;
        }
        // Creates nothing in Box2D; the type consists of its record and destroyTimer alone.
        case TIMER: {
            const float destroyTimer = in.number("destroyTimer", 1.0f);
            if (in.bad) return refuse("a number is not finite");
            record.set("x1", x1);
            record.set("x2", x2);
            record.set("y1", y1);
            record.set("y2", y2);
            record.set("destroyTimer", destroyTimer);
            break;
        }
    }
    JointRecord data{name, end1, end2, joint, coordType};
    // Timers get a list of their own, so the methods that walk physics.jointRecords and use its
    // joint pointers do not meet a timer's null joint.
    if (type == TIMER) {
        timerJointRecords.push_back(data);
    } else {
        physics.jointRecords.push_back(data);
    }
    // Reached only when nothing was refused. An earlier table under the same name is replaced.
    jointsTable().set(name, record);
}

// Changes only the settings present in the table and copies each applied one to the record in
// objects.joints. The first joint of that name is taken; an unknown name or a timer is silently
// ignored.
void GameJoints::setJointParameters(const lua::LuaTable& table) {
    if (physics.isLocked()) {
        // Runs this method again from the top, so the joint is looked up only then and may have
        // gone in the meantime.
        physics.runWhenUnlocked([this, table] { setJointParameters(table); });
        return;
    }
    const std::string name = LuaFields::string(table, "name").value_or("");
    JointRecord* found = nullptr;
    for (JointRecord& r : physics.jointRecords) {
        if (r.name == name) {
            found = &r;
            break;
        }
    }
    if (!found) return;
    lua::LuaTable record = jointsTable().get<lua::LuaTable>(name);
    // A number to apply: present and finite (others are logged and skipped).
    auto number = [&](const char* key) -> std::optional<float> {
        const auto v = LuaFields::number(table, key);
        if (!v) return std::nullopt;
        if (!std::isfinite(*v)) {
            JOINT_WARN("setJointParameters", "Joint %s: %s is not finite, kept", name.c_str(), key);
            return std::nullopt;
        }
        return static_cast<float>(*v);
    };
    b2Joint* joint = found->joint;
    switch (joint->GetType()) {
        case e_distanceJoint: {
            const auto frequency = number("frequency");
            const auto ratio = number("dampingRatio");
            if (!frequency && !ratio) break;
            // The spring needs both values at once, so the one not given comes from the record.
            // Giving only frequency 2 to a joint recorded with ratio 0.7 applies (2, 0.7) and
            // rewrites only the frequency.
            const float f = frequency.value_or(static_cast<float>(LuaFields::numberOr(record, "frequency", 4.0)));
            const float z = ratio.value_or(static_cast<float>(LuaFields::numberOr(record, "dampingRatio", 0.5)));
            DistanceJointSpring::apply(*static_cast<b2DistanceJoint*>(joint), f, z);
            if (frequency) record.set("frequency", *frequency);
            if (ratio) record.set("dampingRatio", *ratio);
            break;
        }
        case e_revoluteJoint:
        case e_prismaticJoint: {
            // Exactly one of r and p is non-null, and this flag decides which one each line below
            // uses.
            const bool revolute = joint->GetType() == e_revoluteJoint;
            auto* r = revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
            auto* p = revolute ? nullptr : static_cast<b2PrismaticJoint*>(joint);
            if (auto motor = LuaFields::boolean(table, "motor")) {
                revolute ? r->EnableMotor(*motor) : p->EnableMotor(*motor);
                record.set("motor", *motor);
            }
            if (auto speed = number("motorSpeed")) {
                revolute ? r->SetMotorSpeed(*speed) : p->SetMotorSpeed(*speed);
                record.set("motorSpeed", *speed);
            }
            if (auto torque = number("maxTorque")) {
                revolute ? r->SetMaxMotorTorque(*torque) : p->SetMaxMotorForce(*torque);
                record.set("maxTorque", *torque);
            }
            if (auto limit = LuaFields::boolean(table, "limit")) {
                revolute ? r->EnableLimit(*limit) : p->EnableLimit(*limit);
                record.set("limit", *limit);
            }
            const auto lower = number("lowerLimit");
            const auto upper = number("upperLimit");
            if (lower || upper) {
                // Both at once: Box2D refuses a lower limit above the upper
                // one, which applying them one after the other could pass through.
                const float l = lower.value_or(revolute ? r->GetLowerLimit() : p->GetLowerLimit());
                // A limit not given is taken from the live joint, so the pair can be checked as a
                // whole.
                const float u = upper.value_or(revolute ? r->GetUpperLimit() : p->GetUpperLimit());
                // With limits 0 to 5, a lower limit of 6 alone is refused, while 6 and 8 together
                // pass. Motor settings and the limit switch applied above stay in force after a
                // refusal.
                if (l > u) {
                    JOINT_WARN("setJointParameters", "Joint %s: lower limit %g above upper limit %g, kept", name.c_str(),
                               static_cast<double>(l), static_cast<double>(u));
                    break;
                }
                revolute ? r->SetLimits(l, u) : p->SetLimits(l, u);
                if (lower) record.set("lowerLimit", *lower);
                if (upper) record.set("upperLimit", *upper);
            }
            break;
        }
        // A weld has no settings that can be changed here.
        default:
            break;
    }
}

// Gives the names in the order of physics.jointRecords, or an empty list. Timers are not included,
// even when they name the object as an end.
std::vector<std::string> GameJoints::getJointList(const std::string& objectName) const {
    std::vector<std::string> names;
    for (const JointRecord& r : physics.jointRecords) {
        if (r.end1 == objectName || r.end2 == objectName) names.push_back(r.name);
    }
    return names;
}

// Makes a motor run back and forth by reversing its speed at a limit. It works by name alone and
// does not consult backAndForth. Only the live joint changes; motorSpeed in objects.joints keeps
// its old sign.
void GameJoints::checkJointLimits(const std::string& name) {
    for (JointRecord& record : physics.jointRecords) {
        if (record.name != name) continue;
        b2Joint* joint = record.joint;
        float s, p, lower, upper;
        if (joint->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(joint);
            // Without a running motor there is nothing to reverse, and without an active limit
            // nowhere to turn.
            if (!r->IsMotorEnabled() || !r->IsLimitEnabled()) continue;
            s = r->GetMotorSpeed();
            p = r->GetJointAngle();
            lower = r->GetLowerLimit();
            upper = r->GetUpperLimit();
            // The direction is part of the test so that a joint still past its limit is not
            // flipped again. With upper limit 5, speed 2 at 5.1 becomes -2; at 5.05 on the next
            // call the speed is negative and only the lower limit matters. Speed 0 is left alone.
            if ((s > 0 && p >= upper) || (s < 0 && p <= lower)) r->SetMotorSpeed(-s);
        } else if (joint->GetType() == e_prismaticJoint) {
            auto* q = static_cast<b2PrismaticJoint*>(joint);
            if (!q->IsMotorEnabled() || !q->IsLimitEnabled()) continue;
            s = q->GetMotorSpeed();
            p = q->GetJointTranslation();
            lower = q->GetLowerLimit();
            upper = q->GetUpperLimit();
            // The same rule, with the distance along the axis in place of the angle.
            if ((s > 0 && p >= upper) || (s < 0 && p <= lower)) q->SetMotorSpeed(-s);
        }
    }
}

// Removes the first joint of that name from the table, the list and the world. Timers are searched
// only if no Box2D joint matches, and an unknown name does nothing.
void GameJoints::destroyJoint(const std::string& name) {
    if (physics.isLocked()) {
        physics.runWhenUnlocked([this, name] { destroyJoint(name); });
        return;
    }
    for (auto it = physics.jointRecords.begin(); it != physics.jointRecords.end(); ++it) {
        if (it->name != name) continue;
        // The pointer is saved because erase invalidates the iterator.
        b2Joint* joint = it->joint;
        // Setting nil removes the entry. This comes before the erase, so name is still valid even
        // if it refers to the record's own string.
        jointsTable().set(name, lua::nil);
        physics.jointRecords.erase(it);
        // Destroyed last, when the list no longer holds a pointer to it.
        physics.getWorld()->DestroyJoint(joint);
        return;
    }
    for (auto it = timerJointRecords.begin(); it != timerJointRecords.end(); ++it) {
        if (it->name != name) continue;
        jointsTable().set(name, lua::nil);
        // No Box2D joint belongs to a timer, so dropping the record is enough. The iterator is
        // invalid afterwards, hence the immediate return.
        timerJointRecords.erase(it);
        return;
    }
}
