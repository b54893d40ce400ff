#pragma once

#include <cstdint>
#include <vector>

// A uniform cubic B-spline sampled into a polyline, with the cumulative
// arc-length fraction of every sample, so that positions can be looked up
// by the fraction of the path's length.
struct BSpline {
    struct Point {
        float x = 0;
        float y = 0;
    };

    std::vector<Point> points;
    // fractions[k] (k < count - 1): length from points[0] to points[k + 1]
    // over the whole length; the last entry is 1.
    std::vector<float> fractions;
    float length = 0;
    int32_t count = 0;
    // Where the last lookup ended, so increasing lookups scan forward.
    int32_t hint = 0;

    // Samples the curve through the control points, samplesPerSegment points
    // per segment (each from its start up to, not including, its end). Fewer
    // than four control points or fewer than one sample give a spline without
    // points.
    static BSpline sample(const std::vector<Point>& control, int samplesPerSegment);

    // The point at arc-length fraction t (clamped to 0..1; not a number gives
    // the first point). False, with nothing written, for a spline without
    // points.
    bool getValueAt(float t, float& x, float& y);
};
