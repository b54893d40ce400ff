#pragma once

namespace social {

// The base of every request a social service runs. Services tell the kind
// of a request by its class; a kind a service does not handle is answered
// with ERROR_UNSUPPORTED_REQUEST.
class SocialServiceRequest {
public:
    virtual ~SocialServiceRequest() = default;
    // The class's name, for log lines.
    virtual const char* className() const { return "SocialServiceRequest"; }
};

}  // namespace social
