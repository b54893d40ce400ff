#pragma once

namespace net {

// The process-wide part of the curl transport: curl_global_init, done once,
// and one share holding the cookie store (with DNS and TLS sessions, so a
// new connection to a known server resumes its session) that
// every transfer uses, guarded by lock callbacks.
class CurlShare {
public:
    // The share as a CURLSH*; initialises curl on first use.
    static void* handle();
};

}  // namespace net
