#pragma once

#include <string>
#include <utility>

#include "cloud/core/Request.h"

namespace qcs {

class Body;
class Identity;

// A cloud call addressed by service, version and path; it becomes a full
// qcs::Request against an identity's server when the call is made.
class HalvernRequest {
public:
    HalvernRequest(const std::string& service, const std::string& version, const std::string& path);
    virtual ~HalvernRequest();

    HalvernRequest& addParameter(const std::pair<std::string, std::string>& parameter);
    HalvernRequest& addHeader(const std::string& line);
    HalvernRequest& setBody(const Body& body);

    std::string getService() const { return m_service; }
    std::string getVersion() const { return m_version; }
    std::string getPath() const { return m_path; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    void setVersion(const std::string& version) { m_version = version; }

    // The request against identity's server: address "/" service "/" version
    // "/" path, nothing encoded or normalised; the time-out when one was set.
    // identity must not be null. This request is left as it was.
    virtual Request toRequest(Identity* identity) const;

protected:
    // A copy of the parameters, header lines and body with url and time-out set.
    Request build(const std::string& url) const;

private:
    std::string m_service;
    std::string m_version;
    std::string m_path;
    // -1: none (the HTTP client's default applies).
    int m_timeout = -1;
    // Its URL is a placeholder that is never sent.
    Request m_request;
};

}  // namespace qcs
