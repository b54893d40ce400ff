#pragma once

#include <string>
#include <vector>

#include <box2d/box2d.h>

class GamePhysics;

// The questions the scripts ask of the physics world; none changes it.
class PhysicsQueries {
public:
    struct Hit {
        std::string name;  // empty when the body belongs to no game object
        b2Vec2 point;
        b2Vec2 normal;
        float distance;
    };
    struct TrajectoryPoint {
        float x, y, t;
    };
    static constexpr int TRAJECTORY_POINTS = 300;

    explicit PhysicsQueries(const GamePhysics& physics) : physics(physics) {}

    // Names of the objects whose fixtures' broad-phase boxes overlap the
    // box from (x + left, y + down) to (x + right, y + up), static ones
    // included, in the order the world reports them.
    std::vector<std::string> intersectingObjects(float x, float y, float left, float right, float down,
                                                 float up) const;
    // The nearest hit, sensors included; false when nothing is hit.
    // name stays empty for a fixture of no game object.
    bool raycast(b2Vec2 from, b2Vec2 to, std::string& name, b2Vec2& point, b2Vec2& normal) const;
    // Every hit that is not a sensor, in reported order; distance is the
    // fraction times the segment's length.
    std::vector<Hit> raycastAll(b2Vec2 from, b2Vec2 to) const;
    // The object's path over 300 fixed steps under the world's vertical
    // gravity, its speed capped at what the translation limit allows.
    // Empty for a name no object has.
    std::vector<TrajectoryPoint> trajectory(const std::string& name) const;
    // The name of the object whose body this is ("" for none); resolved
    // through the fixture's user data, which answers what a walk of the
    // object map would, in constant time.
    static std::string nameOf(const b2Body* body);

private:
    const GamePhysics& physics;
};
