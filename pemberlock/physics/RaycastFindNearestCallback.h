#pragma once

#include <box2d/box2d.h>

// The nearest hit along a ray, sensors included: each report shortens the
// ray to itself, so the last one kept is the nearest.
class RaycastFindNearestCallback : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override {
        fixture = f;
        point = p;
        normal = n;
        return fraction;
    }
    void get(b2Fixture*& f, b2Vec2& p, b2Vec2& n) const {
        f = fixture;
        p = point;
        n = normal;
    }

private:
    b2Fixture* fixture = nullptr;
    b2Vec2 point{0, 0};
    b2Vec2 normal{0, 0};
};
