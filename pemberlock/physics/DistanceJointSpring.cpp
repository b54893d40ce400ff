/*
 * Turns a frequency and damping ratio into Box2D's stiffness, damping and length limits, once for
 * a joint definition and once for a live joint. Both overloads choose between rigid and spring by
 * the same test.
 */
#include "pemberlock/physics/DistanceJointSpring.h"

#include <cfloat>
#include <cmath>

namespace {

bool isSpring(float frequencyHz) { return std::isfinite(frequencyHz) && frequencyHz > 0; }

// A ratio that is negative or not finite counts as 0, an undamped spring.
float ratioOf(float dampingRatio) { return std::isfinite(dampingRatio) && dampingRatio > 0 ? dampingRatio : 0.0f; }

}  // namespace

void DistanceJointSpring::apply(b2DistanceJointDef& def, float frequencyHz, float dampingRatio) {
    if (!isSpring(frequencyHz)) {
        def.stiffness = 0;
        def.damping = 0;
        def.minLength = def.length;
        def.maxLength = def.length;
        return;
    }
    // Uses the reduced mass of the pair: two 1 kg bodies at 1 Hz give 0.5 * (2 pi)^2, about 19.7
    // N/m.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, ratioOf(dampingRatio), def.bodyA, def.bodyB);
    def.minLength = 0;
    def.maxLength = FLT_MAX;
}

void DistanceJointSpring::apply(b2DistanceJoint& joint, float frequencyHz, float dampingRatio) {
    if (!isSpring(frequencyHz)) {
        joint.SetStiffness(0);
        joint.SetDamping(0);
        // Box2D clamps each limit against the other: the maximum comes down first.
        joint.SetMaxLength(joint.GetLength());
        joint.SetMinLength(joint.GetLength());
        return;
    }
    float stiffness = 0;
    float damping = 0;
    b2LinearStiffness(stiffness, damping, frequencyHz, ratioOf(dampingRatio), joint.GetBodyA(), joint.GetBodyB());
    joint.SetStiffness(stiffness);
    joint.SetDamping(damping);
    joint.SetMaxLength(FLT_MAX);
    joint.SetMinLength(0);
}
