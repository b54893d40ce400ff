#pragma once

#include <string>

namespace gr::gles2 {

// The device's extension string (glGetString(GL_EXTENSIONS)), or the
// override of GLOverrides; "" without a current context.
std::string getExtensionString();

// Whether the extension string names the extension as a whole word (at the
// start or after a blank, followed by the end or a blank). A name that is
// empty or holds a blank is never found.
bool hasExtension(const char* name);
// The same search over a given extension string.
bool hasExtension(const std::string& extensions, const char* name);

// GL_MAX_TEXTURE_SIZE, or the override of GLOverrides.
int getMaxTextureSize();

}  // namespace gr::gles2
