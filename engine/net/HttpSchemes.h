#pragma once

namespace net {

// Registers the URI schemes "http" and "https" with the scheme registry:
// io::openURI then downloads such a URI whole into a
// net::HttpFileInputStream. The application calls it once at start-up;
// calling it again changes nothing.
void registerHttpSchemes();

}  // namespace net
