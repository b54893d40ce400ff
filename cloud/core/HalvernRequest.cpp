/*
 * Collects parameters, header lines and a body in an inner Request, and joins the full URL only
 * once toRequest is given an identity. One object can therefore serve several calls, also against
 * different servers.
 */
#include "cloud/core/HalvernRequest.h"

#include "cloud/core/Identity.h"

namespace qcs {

HalvernRequest::HalvernRequest(const std::string& service, const std::string& version,
                               const std::string& path)
    : m_service(service), m_version(version), m_path(path), m_request("URL_NOT_SET") {}

HalvernRequest::~HalvernRequest() = default;

HalvernRequest& HalvernRequest::addParameter(const std::pair<std::string, std::string>& parameter) {
    m_request.addParameter(parameter);
    return *this;
}

HalvernRequest& HalvernRequest::addHeader(const std::string& line) {
    m_request.addHeader(line);
    return *this;
}

HalvernRequest& HalvernRequest::setBody(const Body& body) {
    m_request.setBody(body);
    return *this;
}

Request HalvernRequest::build(const std::string& url) const {
    Request request(m_request);
    request.setUrl(url);
    // A negative m_timeout leaves the copied request's time-out alone, while 0 is still passed on.
    if (m_timeout >= 0) request.setTimeout(m_timeout);
    return request;
}

Request HalvernRequest::toRequest(Identity* identity) const {
    return build(identity->getServerAddress() + "/" + m_service + "/" + m_version + "/" + m_path);
}

}  // namespace qcs
