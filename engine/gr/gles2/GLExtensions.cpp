/*
 * Answers what the device can do, from GL itself unless GLOverrides holds a value, which is looked
 * up anew on each query.
 */
#include "engine/gr/gles2/GLExtensions.h"

#include <cstring>

#include "engine/gr/gles2/GLOverrides.h"
#include "engine/gr/gles2/gl.h"

namespace gr::gles2 {

std::string getExtensionString() {
    if (GLOverrides::extensions()) return *GLOverrides::extensions();
    const GLubyte* text = gl::GetString(GL_EXTENSIONS);
    // A null answer becomes "", as std::string cannot be built from null.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool hasExtension(const std::string& extensions, const char* name) {
    if (!name || !*name || std::strchr(name, ' ')) return false;
    const size_t length = std::strlen(name);
    size_t pos = 0;
    while ((pos = extensions.find(name, pos)) != std::string::npos) {
        // A hit inside a longer word does not count: "GL_A" is found in "GL_AB GL_A" at 0, but 'B'
        // follows, so the search moves on.
        const bool starts = pos == 0 || extensions[pos - 1] == ' ';
        const size_t end = pos + length;
        const bool ends = end == extensions.size() || extensions[end] == ' ';
        if (starts && ends) return true;
        pos += 1;
    }
    return false;
}

bool hasExtension(const char* name) {
    return hasExtension(getExtensionString(), name);
}

int getMaxTextureSize() {
    if (GLOverrides::maxTextureSize()) return *GLOverrides::maxTextureSize();
    GLint size = 0;
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

}  // namespace gr::gles2
