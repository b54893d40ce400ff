#pragma once

#include <vector>

#include <box2d/box2d.h>

// Collects the bodies of the fixtures a box query reports, in the order the
// world reports them (a body with several fixtures appears several times).
class QueryCallback : public b2QueryCallback {
public:
    QueryCallback(std::vector<b2Body*>* out, bool includeStatic) : bodies(out), includeStatic(includeStatic) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (fixture->GetBody()->GetType() == b2_staticBody && !includeStatic) return true;
        bodies->push_back(fixture->GetBody());
        return true;
    }

private:
    std::vector<b2Body*>* bodies;
    bool includeStatic;
};
