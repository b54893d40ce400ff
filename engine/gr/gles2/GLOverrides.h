#pragma once

#include <optional>
#include <string>

namespace gr::gles2 {

// Stand-ins for what the device reports, so that tests can play a device
// without an extension or with a small maximum texture size. Unset, the
// device's own answers hold.
class GLOverrides {
public:
    static void setExtensions(std::optional<std::string> extensions) { s_extensions = std::move(extensions); }
    static void setMaxTextureSize(std::optional<int> size) { s_maxTextureSize = size; }
    static const std::optional<std::string>& extensions() { return s_extensions; }
    static const std::optional<int>& maxTextureSize() { return s_maxTextureSize; }
    static void clear() {
        s_extensions.reset();
        s_maxTextureSize.reset();
    }

    // Sets overrides for the life of a scope and restores the previous ones.
    class Scope {
    public:
        Scope(std::optional<std::string> extensions, std::optional<int> maxTextureSize)
            : m_extensions(s_extensions), m_maxTextureSize(s_maxTextureSize) {
            s_extensions = std::move(extensions);
            s_maxTextureSize = maxTextureSize;
        }
        ~Scope() {
            s_extensions = std::move(m_extensions);
            s_maxTextureSize = m_maxTextureSize;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::optional<std::string> m_extensions;
        std::optional<int> m_maxTextureSize;
    };

private:
    static inline std::optional<std::string> s_extensions;
    static inline std::optional<int> s_maxTextureSize;
};

}  // namespace gr::gles2
