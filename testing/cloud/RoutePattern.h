#pragma once

#include <map>
#include <string>
#include <vector>

namespace localcloud {

// A path pattern of the cloud's routes and scripts: "/" then segments, each
// a literal ("echo", "1.0"), "{name}" for any one non-empty segment, or, as
// the last one only, "*" for the rest of the path (none, one or several
// segments). Paths are matched raw, segment by segment: a literal is
// compared with the percent-decoded segment, and "{name}" gives the decoded
// segment (so "%2F" inside a segment never splits it).
class RoutePattern {
public:
    // Throws std::invalid_argument for a pattern without a leading "/", a
    // "*" before the end, or a "{}" without a name.
    explicit RoutePattern(const std::string& pattern);

    // Whether the raw path (without the query) matches; params then gets
    // every "{name}" and, for a "*", the raw rest under "*".
    bool match(const std::string& rawPath, std::map<std::string, std::string>& params) const;
    // How many literal segments the pattern has: the more, the more specific.
    int literalCount() const { return m_literals; }
    const std::string& text() const { return m_text; }

    // Whether a route's method ("GET", ..., "*" for any) takes a request's;
    // a "HEAD" request is taken by a "GET" route.
    static bool methodMatches(const std::string& routeMethod, const std::string& requestMethod);

private:
    enum class Kind { Literal, Param, Rest };
    struct Segment {
        Kind kind;
        std::string text;  // the literal, or the parameter's name
    };
    std::string m_text;
    std::vector<Segment> m_segments;
    int m_literals = 0;
};

}  // namespace localcloud
