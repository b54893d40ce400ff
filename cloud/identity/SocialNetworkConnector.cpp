/*
 * Links an account with a social network's user by posting requests in the name of the identity.
 * The concrete type of the user picks the form of the link request, and the friend upload follows
 * as a second request once the link has returned. Both go through one send step, whose exceptions
 * pass straight to the caller, so the order of the two calls is what keeps friends from being
 * uploaded for an unlinked user.
 */
#include "cloud/identity/SocialNetworkConnector.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/JsonBody.h"
#include "cloud/core/Parameters.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/IdentityRequest.h"
#include "cloud/identity/SocialNetworkConnectUser.h"
#include "engine/util/JSON.h"

namespace qcs {

class SocialNetworkConnector::Impl {
public:
    explicit Impl(IdentityLevel2* identity) : identity(identity) {}

    // Attributes go through a map, so the list order of getAttributes is lost in the JSON object.
    IdentityRequest buildConnectRequest(const SocialNetworkConnectUser& user) const {
        util::JSON::ObjectType attributes;
        for (const auto& [name, value] : user.getAttributes()) attributes[name] = util::JSON(value);
        util::JSON::ObjectType body;
        body["provider"] = util::JSON(user.getProvider());
        body["externalAttributes"] = util::JSON(attributes);
        IdentityRequest request("external/connect");
        request.setBody(JsonBody(util::JSON(body)));
        return request;
    }

    void linkUser(const SocialNetworkUser& user) const {
        // The type test needs a polymorphic base. A user that isn't a SocialNetworkConnectUser
        // with provider "facebook" posts to "facebook/upgrade".
        if (const auto* connectUser = dynamic_cast<const SocialNetworkConnectUser*>(&user)) {
            send(buildConnectRequest(*connectUser));
            return;
        }
        const SocialNetworkUser::Attributes attributes = user.getAttributes();
        IdentityRequest request(user.getProvider() + "/upgrade");
        request.setBody(FormDataBody(ParameterList(attributes.begin(), attributes.end())));
        send(request);
    }

    void send(const IdentityRequest& request) const {
        AuthenticatedHttpClient().post(identity.get(), request, 0, 0);
    }

    const lang::Ptr<IdentityLevel2> identity;
};

SocialNetworkConnector::SocialNetworkConnector(IdentityLevel2* identity) : m_impl(new Impl(identity)) {}

SocialNetworkConnector::~SocialNetworkConnector() = default;

void SocialNetworkConnector::connect(const SocialNetworkUser* user, const std::list<std::string>& friendIds) {
    if (!user) throw CloudServiceException("SocialNetworkConnector::connect: no user", -1);
    // Both checks come before the first request, so a bad call sends nothing.
    if (!m_impl->identity) throw CloudServiceException("SocialNetworkConnector::connect: no identity", -1);
    m_impl->linkUser(*user);
    if (friendIds.empty()) return;
    ParameterList form;
    // The same key is added repeatedly: ids 7 and 9 on facebook give networkId=7, networkId=9,
    // networkProvider=facebook.
    for (const std::string& id : friendIds) addParameter(form, "networkId", id);
    addParameter(form, "networkProvider", user->getProvider());
    IdentityRequest request("friends");
    request.setBody(FormDataBody(form));
    m_impl->send(request);
}

}  // namespace qcs
