/*
 * Splits a URI text into its parts and builds new URIs from them. The constructors run parse,
 * which cuts at the first marks it finds and leaves the authority to splitAuthority. resolve and
 * normalize put a new text together and parse it again, so the parts of the result agree with its
 * text.
 */
#include "engine/io/URI.h"

#include <climits>

#include "engine/lang/String.h"

namespace io {

URI::URI() = default;

URI::URI(const std::string& text) {
    parse(text);
}

URI::URI(const char* text) {
    if (text) parse(text);
}

void URI::parse(const std::string& s) {
    if (s.empty()) return;
    text_ = s;
    absolute_ = opaque_ = false;
    const size_t npos = std::string::npos;

    size_t m = 0;
    // A colon ends a scheme only if no "/" comes before it, so "a/b:c" is a plain path.
    size_t first = s.find_first_of(":/");
    if (first != npos && s[first] == ':') {
        scheme_ = s.substr(0, first);
        absolute_ = true;
        m = first + 1;
    }

    size_t f1 = s.find_first_of("#?", m);
    size_t f2 = npos;
    if (f1 != npos && s[f1] == '?') {
        f2 = s.find('#', f1 + 1);
        query_ = s.substr(f1 + 1, f2 == npos ? npos : f2 - f1 - 1);
    } else if (f1 != npos) {
        f2 = f1;
    }
    if (f2 != npos) fragment_ = s.substr(f2 + 1);
    schemeSpecificPart_ = s.substr(m, f2 == npos ? npos : f2 - m);

    if (m + 2 < s.size() && s.compare(m, 2, "//") == 0) {
        size_t slash = s.find('/', m + 2);
        authority_ = s.substr(m + 2, slash == npos ? npos : slash - m - 2);
        splitAuthority();
        if (slash != npos) {
            // A query or fragment mark inside the authority leaves the rest as path.
            size_t end = (f1 == npos || f1 < slash) ? s.size() : f1;
            path_ = s.substr(slash, end - slash);
        }
        return;
    }
    if (absolute_) {
        // path_ stays empty here; the text is found in schemeSpecificPart_, together with its
        // query.
        opaque_ = true;
        return;
    }
    path_ = s.substr(m, f1 == npos ? npos : f1 - m);
}

void URI::splitAuthority() {
    const std::string& a = authority_;
    size_t at = a.find('@');
    size_t hostStart = 0;
    if (at != std::string::npos) {
        userInfo_ = a.substr(0, at);
        hostStart = at + 1;
    }
    // The colon must be the last special character to start a port: "[::1]" ends in "]" and has
    // none, "[::1]:80" has port 80.
    size_t last = a.find_last_of(":/?#[]@");
    bool hasPort = last != std::string::npos && a[last] == ':' && last >= hostStart;
    host_ = a.substr(hostStart, hasPort ? last - hostStart : std::string::npos);
    if (!hasPort) return;
    std::string digits = a.substr(last + 1);
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value far from overflowing; on this return port_ keeps
        // its initial value.
        if (value > INT_MAX) return;
    }
    port_ = static_cast<int>(value);
}

std::vector<std::string> URI::getPathSegments() const {
    return lang::split(path_, "/");
}

URI URI::resolve(const URI& r) const {
    if (r.absolute_ || opaque_) return r;
    std::string t = scheme_ + "://";
    if (!r.authority_.empty()) {
        t += r.authority_ + r.path_;
    } else {
        t += authority_;
        if (!r.path_.empty() && r.path_[0] == '/') {
            t += r.path_;
        } else {
            // The reference replaces the last segment of the base path: "/a/b" with "c" gives
            // "/a/c".
            size_t slash = path_.rfind('/');
            t += (slash == std::string::npos ? path_ : path_.substr(0, slash)) + "/" + r.path_;
        }
    }
    if (!r.query_.empty()) t += "?" + r.query_;
    if (!r.fragment_.empty()) t += "#" + r.fragment_;
    return URI(t).normalize();
}

URI URI::normalize() const {
    std::vector<std::string> segments = getPathSegments();
    std::vector<std::string> out;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& seg = segments[i];
        if (seg == ".") continue;
        // A ".." with no named segment before it is kept, so "../a" stays as it is.
        if (seg == ".." && !out.empty() && !out.back().empty() && out.back() != "..") {
            out.pop_back();
            continue;
        }
        if (!seg.empty() || i == 0 || i + 1 == segments.size()) out.push_back(seg);
    }
    std::string t;
    if (!scheme_.empty()) t += scheme_ + ":";
    if (opaque_) t += schemeSpecificPart_;
    // Without the "//", a URI with a scheme would be parsed again as opaque and lose its path.
    if (!authority_.empty() || (!scheme_.empty() && !opaque_)) t += "//" + authority_;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) t += "/";
        t += out[i];
    }
    // An opaque URI's query is part of its scheme-specific part already.
    if (!query_.empty() && !opaque_) t += "?" + query_;
    if (!fragment_.empty()) t += "#" + fragment_;
    return URI(t);
}

}  // namespace io
