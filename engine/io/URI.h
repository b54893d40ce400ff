#pragma once

#include <string>
#include <vector>

namespace io {

// A parsed resource address: scheme, authority (user info, host, port),
// path, query and fragment. Parsing never fails; malformed text simply
// gives other parts.
class URI {
public:
    URI();
    URI(const std::string& text);  // NOLINT: addresses convert implicitly
    URI(const char* text);         // NOLINT

    const std::string& toString() const { return text_; }
    const std::string& getScheme() const { return scheme_; }
    const std::string& getAuthority() const { return authority_; }
    const std::string& getUserInfo() const { return userInfo_; }
    const std::string& getHost() const { return host_; }
    // -1 when there is none.
    int getPort() const { return port_; }
    const std::string& getPath() const { return path_; }
    const std::string& getQuery() const { return query_; }
    const std::string& getFragment() const { return fragment_; }
    // After "scheme:" up to the "#", query included.
    const std::string& getSchemeSpecificPart() const { return schemeSpecificPart_; }
    bool isAbsolute() const { return absolute_; }
    // Absolute and without "//" after the scheme (mailto:x, appdata:save/x.lua).
    bool isOpaque() const { return opaque_; }

    // The path split at every "/"; empty parts remain.
    std::vector<std::string> getPathSegments() const;
    // reference resolved against this URI as its base.
    URI resolve(const URI& reference) const;
    // A copy with the path's "." and ".." segments folded.
    URI normalize() const;

private:
    void parse(const std::string& s);
    void splitAuthority();

    std::string text_;
    std::string scheme_;
    std::string authority_;
    std::string userInfo_;
    std::string host_;
    int port_ = -1;
    std::string path_;
    std::string query_;
    std::string fragment_;
    std::string schemeSpecificPart_;
    bool absolute_ = false;
    bool opaque_ = false;
};

}  // namespace io
