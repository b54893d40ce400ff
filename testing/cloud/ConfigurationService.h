#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The session configuration:
//   GET  /configuration/1.0/sessions/my  {"config": {...}} with a valid
//        access token (else 401): the configuration of the token's subject
//        (a device or an account), or the default one when it has none
//   POST /configuration/dev/config       {"subject", "config"}: sets the
//        configuration of a subject ("" or no "subject": the default), for
//        runs out of process; 400 for a body of another shape; a development
//        route (DevelopmentRoute.h): 403 without the secret
// A configuration is any JSON object; its members go out as they were set,
// so a test can send values the client must refuse. Its state is
// {"default": {...}, "subjects": {subject: {...}}}.
class ConfigurationService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // subject "": the default. Throws std::invalid_argument for a config
    // that is not an object.
    void setConfig(const std::string& subject, const nlohmann::json& config);
    // What the subject is answered.
    nlohmann::json config(const std::string& subject) const;

private:
    mutable std::mutex m_lock;
    nlohmann::json m_default = nlohmann::json::object();
    std::map<std::string, nlohmann::json> m_subjects;
};

}  // namespace localcloud
