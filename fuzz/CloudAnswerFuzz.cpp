// Any bytes as the answer of a cloud service or a push payload, through
// every reader of such answers in the cloud core: the server time, the
// session configuration and the cloud's part of a push payload. None may
// crash; each fails only as it says it does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/ConfigurationImpl.h"
#include "cloud/core/ServerTimeQuery.h"
#include "cloud/notifications/NotificationService.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // 0 stands for no answer; it never throws.
    (void)qcs::ServerTimeQuery::parseTime(bytes);

    try {
        (void)qcs::Configuration::ConfigurationImpl::convertText(bytes);
    } catch (const util::JSON::JSONException&) {
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == -1);
    }

    const std::string id = qcs::NotificationService::serviceIdFromRemoteNotification(bytes);
    const auto info = qcs::NotificationService::serviceInfoFromRemoteNotification(bytes);
    // Both read the same "id"; the pair may only miss it when its own parse
    // failed past it.
    check(id.size() <= bytes.size() && info.first.size() <= bytes.size() && info.second.size() <= bytes.size());
    if (!info.first.empty()) check(info.first == id);
    return 0;
}
