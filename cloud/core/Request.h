#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace qcs {

class Body;
struct RequestImpl;

// One HTTP call of a cloud service as a plain value: the address, the query
// parameters, the header lines, the body and a time-out. Copies are deep.
class Request {
public:
    explicit Request(const std::string& url);
    Request(const Request& other);
    Request& operator=(const Request& other);
    virtual ~Request();

    void addParameter(const std::pair<std::string, std::string>& parameter);
    // A line equal to one already present changes nothing.
    void addHeader(const std::string& line);
    // Adds the body's header lines and appends its data to the body text; the
    // body object may go away afterwards.
    void setBody(const Body& body);
    void setUrl(const std::string& url);
    void setTimeout(int milliseconds);

    // The address followed, when there are parameters, by "?" and the
    // percent-encoded pairs; the address is used as it is, even with a "?".
    std::string getUrl() const;
    std::string getBody() const;
    const std::set<std::string>& getHeaders() const;
    int getTimeout() const;

private:
    std::unique_ptr<RequestImpl> m_impl;
};

}  // namespace qcs
