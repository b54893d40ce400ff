#pragma once

#include <box2d/box2d.h>

// Distance joints as the scripts describe them (a spring frequency in Hz
// and a damping ratio) on Box2D 2.4, whose joints take a stiffness and a
// damping instead. A frequency above 0 makes a spring: the stiffness and
// damping follow from the bodies' masses when it is set (not at every step),
// and the length limits are opened, since Box2D holds a joint whose minimum
// and maximum length are equal rigid whatever its stiffness. A frequency of
// 0 (or one that is not a finite number above 0) makes the joint rigid at
// its length.
class DistanceJointSpring {
public:
    // def's bodies and length must be set.
    static void apply(b2DistanceJointDef& def, float frequencyHz, float dampingRatio);
    // A change of frequency and damping on an existing joint.
    static void apply(b2DistanceJoint& joint, float frequencyHz, float dampingRatio);
};
