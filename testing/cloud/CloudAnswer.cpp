/*
 * Fills in answers for handlers to return; error() goes through json(), so both share one way of
 * writing.
 */
#include "testing/cloud/CloudAnswer.h"

namespace localcloud {

CloudAnswer CloudAnswer::json(const nlohmann::json& value, int status) {
    CloudAnswer a;
    a.status = status;
    // With the default handler dump would throw on invalid UTF-8; here such bytes become
    // replacement characters.
    a.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return a;
}

CloudAnswer CloudAnswer::text(int status, std::string body, std::string contentType) {
    CloudAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

CloudAnswer CloudAnswer::error(int status, const std::string& message) {
    return json({{"error", message}}, status);
}

CloudAnswer& CloudAnswer::header(std::string name, std::string value) {
    // Appends without looking for the name, so a repeated field is kept.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

}  // namespace localcloud
