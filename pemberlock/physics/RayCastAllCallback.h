#pragma once

#include <vector>

#include <box2d/box2d.h>

// Every non-sensor hit along a ray, in the order the world reports them;
// the ray is never shortened.
class RayCastAllCallback : public b2RayCastCallback {
public:
    RayCastAllCallback(std::vector<b2Body*>* bodies, std::vector<b2Vec2>* points, std::vector<b2Vec2>* normals,
                       std::vector<float>* fractions)
        : bodies(bodies), points(points), normals(normals), fractions(fractions) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        if (fixture->IsSensor()) return 1;
        bodies->push_back(fixture->GetBody());
        points->push_back(point);
        normals->push_back(normal);
        fractions->push_back(fraction);
        return 1;
    }

private:
    std::vector<b2Body*>* bodies;
    std::vector<b2Vec2>* points;
    std::vector<b2Vec2>* normals;
    std::vector<float>* fractions;
};
