/*
 * Joins the address as SERVER/SERVICE/VERSION/apps/CLIENT/PATH, reading server and client id from
 * the identity at each call.
 */
#include "cloud/core/AppRequest.h"

#include "cloud/core/Identity.h"

namespace qcs {

Request AppRequest::toRequest(Identity* identity) const {
    return build(identity->getServerAddress() + "/" + getService() + "/" + getVersion() + "/apps/" +
                 identity->getClientId() + "/" + getPath());
}

}  // namespace qcs
