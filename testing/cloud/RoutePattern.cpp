/*
 * Parses a route pattern once into literal, parameter and rest segments, then matches raw request
 * paths against them one by one. Paths are split before they are decoded, so an encoded "%2F"
 * stays within its segment. The constructor throws on a malformed pattern, while match answers
 * false and leaves the caller's params as they were.
 */
#include "testing/cloud/RoutePattern.h"

#include <stdexcept>

#include "testing/cloud/PercentDecoder.h"

namespace localcloud {

namespace {

// "/a/b/" gives "a", "b", "": a trailing "/" is a segment of its own.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> segments;
    // Skips the leading "/", which both callers have checked for.
    size_t start = 1;
    while (true) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            segments.push_back(path.substr(start));
            return segments;
        }
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

RoutePattern::RoutePattern(const std::string& pattern) : m_text(pattern) {
    if (pattern.empty() || pattern[0] != '/') throw std::invalid_argument("RoutePattern: no leading /: " + pattern);
    // The root has no segments; splitPath would give one empty segment. match treats the path "/"
    // the same way.
    if (pattern == "/") return;
    std::vector<std::string> parts = splitPath(pattern);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p == "*") {
            // The rest takes all that remains, so a segment after it could not be reached.
            if (i + 1 != parts.size()) throw std::invalid_argument("RoutePattern: * before the end: " + pattern);
            m_segments.push_back({Kind::Rest, ""});
        } else if (p.size() >= 2 && p.front() == '{' && p.back() == '}') {
            if (p.size() == 2) throw std::invalid_argument("RoutePattern: {} without a name: " + pattern);
            m_segments.push_back({Kind::Param, p.substr(1, p.size() - 2)});
        } else {
            m_segments.push_back({Kind::Literal, p});
            ++m_literals;
        }
    }
}

bool RoutePattern::match(const std::string& rawPath, std::map<std::string, std::string>& params) const {
    if (rawPath.empty() || rawPath[0] != '/') return false;
    std::vector<std::string> parts = rawPath == "/" ? std::vector<std::string>{} : splitPath(rawPath);
    std::map<std::string, std::string> found;
    size_t i = 0;
    for (const Segment& s : m_segments) {
        if (s.kind == Kind::Rest) {
            std::string rest;
            for (size_t j = i; j < parts.size(); ++j) rest += (j == i ? "" : "/") + parts[j];
            found["*"] = rest;
            params = std::move(found);
            return true;
        }
        if (i >= parts.size()) return false;
        // A "+" stays a plus here. Literals are compared decoded, so "/%61" matches the pattern
        // "/a".
        std::string decoded = PercentDecoder::decode(parts[i], false);
        if (s.kind == Kind::Literal && decoded != s.text) return false;
        if (s.kind == Kind::Param) {
            // Keeps "/a/{x}" from matching "/a/", whose last segment is empty.
            if (decoded.empty()) return false;
            found[s.text] = decoded;
        }
        ++i;
    }
    // Left-over segments are no match, so "/a" does not take "/a/".
    if (i != parts.size()) return false;
    params = std::move(found);
    return true;
}

bool RoutePattern::methodMatches(const std::string& routeMethod, const std::string& requestMethod) {
    // A GET route also takes HEAD requests; names are compared with their case.
    return routeMethod == "*" || routeMethod == requestMethod || (routeMethod == "GET" && requestMethod == "HEAD");
}

}  // namespace localcloud
