#include "cloud/ads/VungleNetwork.h"

namespace qcs::ads {

VungleNetwork& VungleNetwork::shared() {
    static VungleNetwork network;
    return network;
}

void VungleNetwork::start(const std::string& id, Delegate* delegate) {
    ++starts;
    appId = id;
    m_delegate = delegate;
}

void VungleNetwork::reset() {
    *this = VungleNetwork();
}

}  // namespace qcs::ads
