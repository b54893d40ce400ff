#pragma once

#include <optional>
#include <string>

namespace social {

// A URL split into its parts (RFC 3986 generic syntax), as the platform's
// URL objects do it. Only texts that are valid URLs make one: every byte is
// a URI character, every "%" starts an escape of two hex digits, there is
// at most one "#", and a ":" before the first "/", "?" or "#" follows a
// valid scheme. Nothing is decoded.
class Url {
public:
    // nullopt for a text that is no valid URL (the empty text included).
    static std::optional<Url> parse(const std::string& text);

    // The text the URL was made of.
    const std::string& text() const { return m_text; }
    // As written (schemes compare without case); nullopt for a relative URL.
    const std::optional<std::string>& scheme() const { return m_scheme; }
    // The authority's host, brackets kept; "" without an authority.
    const std::string& host() const { return m_host; }
    const std::string& path() const { return m_path; }
    // Without "?" and "#"; nullopt when the URL has none (an empty one is "").
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool operator==(const Url& other) const { return m_text == other.m_text; }

private:
    Url() = default;

    std::string m_text;
    std::optional<std::string> m_scheme;
    std::string m_host;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}  // namespace social
