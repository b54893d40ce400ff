/*
 * Samples a curve through control points at equal parameter steps and finds positions on it by
 * arc-length fraction. The sampling collects the points first, then makes one pass for the
 * distances and the total length and another for the running fractions. A lookup searches those
 * fractions and interpolates linearly between two neighbouring samples. It keeps its place in the
 * object, so even a lookup changes the spline.
 */
#include "pemberlock/presentation/BSpline.h"

#include <cmath>
#include <cstdint>

BSpline BSpline::sample(const std::vector<Point>& control, int samplesPerSegment) {
    BSpline s;
    if (control.size() < 4 || samplesPerSegment < 1) return s;
    // Each segment uses four consecutive control points and the next starts one further on: 4
    // points give 1 segment, 6 give 3.
    const size_t segments = control.size() - 3;
    const size_t n = static_cast<size_t>(samplesPerSegment);
    // The count is a 32-bit value.
    if (segments > static_cast<size_t>(INT32_MAX) / n) return s;
    s.points.reserve(segments * n);
    for (size_t seg = 0; seg < segments; ++seg) {
        const Point& a = control[seg];
        const Point& b = control[seg + 1];
        const Point& c = control[seg + 2];
        const Point& d = control[seg + 3];
        for (size_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const float t2 = t * t;
            const float t3 = t2 * t;
            const float u = 1 - t;
            // The four weights add up to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, so the curve is
            // drawn towards its control points and does not in general pass through them.
            const float wa = u * u * u / 6;
            const float wb = (3 * t3 - 6 * t2 + 4) / 6;
            const float wc = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
            const float wd = t3 / 6;
            s.points.push_back(Point{wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y});
        }
    }
    s.count = static_cast<int32_t>(s.points.size());

    std::vector<float> distances(s.points.size(), 0.0f);
    for (size_t k = 1; k < s.points.size(); ++k) {
        const float dx = s.points[k].x - s.points[k - 1].x;
        const float dy = s.points[k].y - s.points[k - 1].y;
        distances[k] = std::sqrt(dx * dx + dy * dy);
        s.length += distances[k];
    }
    s.fractions.assign(s.points.size(), 1.0f);
    // A path of no length (all points coincide) keeps every fraction at 1:
    // each lookup then ends on the first sample.
    if (s.length > 0 && std::isfinite(s.length)) {
        float sum = 0;
        for (size_t k = 1; k < s.points.size(); ++k) {
            sum += distances[k] / s.length;
            // Shifted by one: entry k - 1 is the fraction at which sample k is reached. Distances
            // of 1 and 3 give 0.25, 1, 1.
            s.fractions[k - 1] = sum;
        }
        s.fractions.back() = 1.0f;
    }
    return s;
}

bool BSpline::getValueAt(float t, float& x, float& y) {
    if (count <= 0) return false;
    if (!(t > 0)) {
        x = points[0].x;
        y = points[0].y;
        return true;
    }
    if (t >= 1) {
        x = points[count - 1].x;
        y = points[count - 1].y;
        return true;
    }
    int32_t b = (hint >= 0 && hint < count) ? hint : 0;
    // A smaller t than last time restarts the scan from the first sample.
    if (b > 0 && t < fractions[b - 1]) b = 0;
    // Bounded by the last sample, whose fraction is 1.
    while (b < count - 1 && !(t <= fractions[b])) ++b;
    const float e = b > 0 ? fractions[b - 1] : 0.0f;
    hint = b;
    const float span = fractions[b] - e;
    // Samples that coincide have no span: stay on the sample.
    const float c = span > 0 ? (t - e) / span : 0.0f;
    const int32_t next = b + 1 < count - 1 ? b + 1 : count - 1;
    // With fractions 0.25, 1, 1 and t = 0.625, b is 1, e is 0.25 and c is 0.5: halfway from sample
    // 1 to sample 2.
    x = points[b].x + c * (points[next].x - points[b].x);
    y = points[b].y + c * (points[next].y - points[b].y);
    return true;
}
