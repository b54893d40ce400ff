/*
 * Answers questions about the world with Box2D's box and ray queries, and predicts a flight by
 * formula without stepping the world. The callbacks gather bodies or fixtures, which are then
 * turned into object names through the fixtures' user data.
 */
#include "pemberlock/physics/PhysicsQueries.h"

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/QueryCallback.h"
#include "pemberlock/physics/RayCastAllCallback.h"
#include "pemberlock/physics/RaycastFindNearestCallback.h"

std::string PhysicsQueries::nameOf(const b2Body* body) {
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        GameObject* o = GameObject::of(f);
        // The body comparison accepts an object only if this is the body it holds now.
        if (o && o->body == body) return o->name;
    }
    return std::string();
}

std::vector<std::string> PhysicsQueries::intersectingObjects(float x, float y, float left, float right,
                                                             float down, float up) const {
    std::vector<b2Body*> bodies;
    QueryCallback callback(&bodies, true);
    b2AABB box;
    box.lowerBound.Set(x + left, y + down);
    box.upperBound.Set(x + right, y + up);
    physics.getWorld()->QueryAABB(&callback, box);
    std::vector<std::string> names;
    names.reserve(bodies.size());
    // Names stay in step with the bodies, so an object with several fixtures can appear more than
    // once and a body of no object gives an empty name.
    for (b2Body* body : bodies) names.push_back(nameOf(body));
    return names;
}

bool PhysicsQueries::raycast(b2Vec2 from, b2Vec2 to, std::string& name, b2Vec2& point, b2Vec2& normal) const {
    RaycastFindNearestCallback callback;
    // Box2D asserts on a ray of no length; such a ray hits nothing.
    if (b2DistanceSquared(from, to) <= 0) return false;
    physics.getWorld()->RayCast(&callback, from, to);
    b2Fixture* fixture = nullptr;
    // On a miss this still sets point and normal to zero, while name keeps the caller's value.
    callback.get(fixture, point, normal);
    if (!fixture) return false;
    GameObject* o = GameObject::of(fixture);
    name = o ? o->name : std::string();
    return true;
}

std::vector<PhysicsQueries::Hit> PhysicsQueries::raycastAll(b2Vec2 from, b2Vec2 to) const {
    std::vector<b2Body*> bodies;
    std::vector<b2Vec2> points, normals;
    std::vector<float> fractions;
    std::vector<Hit> hits;
    if (b2DistanceSquared(from, to) <= 0) return hits;
    RayCastAllCallback callback(&bodies, &points, &normals, &fractions);
    physics.getWorld()->RayCast(&callback, from, to);
    float length = (to - from).Length();
    for (size_t k = 0; k < bodies.size(); ++k) {
        hits.push_back(Hit{nameOf(bodies[k]), points[k], normals[k], fractions[k] * length});
    }
    return hits;
}

std::vector<PhysicsQueries::TrajectoryPoint> PhysicsQueries::trajectory(const std::string& name) const {
    std::vector<TrajectoryPoint> path;
    GameObject* o = physics.find(name);
    if (!o || !o->body) return path;
    b2Vec2 v = o->body->GetLinearVelocity();
    // The translation limit is a distance per step, so about 30 times it is the highest speed per
    // second.
    const float cap = GamePhysics::getMaxTranslation() * 29.999998f;
    float speed = v.Length();
    if (speed > cap) v *= cap / speed;
    const float g = physics.getWorld()->GetGravity().y;
    const float x0 = o->x;
    const float y0 = o->y;
    path.reserve(TRAJECTORY_POINTS);
    for (int i = 0; i < TRAJECTORY_POINTS; ++i) {
        const float fi = static_cast<float>(i);
        float px = x0 + fi * v.x / 30;
        // Box2D updates the velocity before the position, so after n steps gravity has added g/900
        // * n(n+1)/2: for n = 2 that is 3 * g/900, where the plain parabola would give 2.
        float py = y0 + fi * v.y / 30 + g * (1.0f / 900) * (fi * fi / 2) + g * (1.0f / 900) * (fi / 2);
        path.push_back(TrajectoryPoint{px, py, fi / 30});
    }
    return path;
}
