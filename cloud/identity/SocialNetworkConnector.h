#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/lang/Ptr.h"

namespace qcs {

class IdentityLevel2;
class SocialNetworkUser;

// Links the account of an identity with a social network's user
// ("external/connect") and uploads the ids of the user's friends on that
// network ("friends"). Blocking: called on worker threads. It holds the
// identity by shared ownership and nothing mutable, so concurrent connects
// do not interfere.
class SocialNetworkConnector {
public:
    explicit SocialNetworkConnector(IdentityLevel2* identity);
    ~SocialNetworkConnector();
    SocialNetworkConnector(const SocialNetworkConnector&) = delete;
    SocialNetworkConnector& operator=(const SocialNetworkConnector&) = delete;

    // 1. The link: for a SocialNetworkConnectUser "external/connect" with
    //    the JSON {"externalAttributes": {name: value} (a later pair of a
    //    name wins), "provider": name}; for any other user provider +
    //    "/upgrade" with the attributes as a form.
    // 2. Unless friendIds is empty, "friends" with one "networkId" per id in
    //    order, then "networkProvider".
    // Answers are not read: any 2xx is success. Failures throw
    // qcs::CloudServiceException; a failed link sends no upload. A null
    // user throws too (code -1).
    void connect(const SocialNetworkUser* user, const std::list<std::string>& friendIds);

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qcs
