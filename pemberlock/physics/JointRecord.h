#pragma once

#include <cstdint>
#include <string>

class b2Joint;

// One physics joint the scripts made, under its name in objects.joints.
struct JointRecord {
    std::string name;
    std::string end1;
    std::string end2;
    b2Joint* joint = nullptr;
    int32_t coordType = 0;
};
