#pragma once

namespace net {

// The status line text of a code, e.g. "404 Not Found"; codes without one
// give "Unidentified HttpStatusCode".
const char* getHttpStatusText(int code);

}  // namespace net
