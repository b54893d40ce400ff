#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cloud/social/SocialError.h"
#include "cloud/social/linux/FacebookGraphClient.h"
#include "cloud/social/linux/FacebookRecipientCache.h"
#include "cloud/social/linux/FacebookSession.h"

namespace social {

// The package's request dialog on Linux. There is no screen to show: the
// dialog's content goes to the Graph address's "dialog/apprequests" (with
// the session's token), and the answer says what the player did there:
// {"resultCode": 0 completed or 1 not completed, "resultURL": "..."}.
class FacebookRequestsDialog {
public:
    enum Result { RESULT_DIALOG_COMPLETED = 0, RESULT_DIALOG_NOT_COMPLETED = 1 };
    using Handler = std::function<void(int result, const std::optional<std::string>& resultURL,
                                       const std::optional<SocialError>& error)>;

    // The handler runs once, on the main thread; a failed call is
    // RESULT_DIALOG_NOT_COMPLETED with the error. With a recipient cache the
    // dialog is frictionless ("frictionless" "1").
    static void presentRequestsDialogModally(const FacebookGraphClient& graph, const FacebookSession& session,
                                             const std::string& message, const std::string& title,
                                             const std::map<std::string, std::string>& parameters, Handler handler,
                                             const std::shared_ptr<FacebookRecipientCache>& friendCache);

    // What one answer of the dialog gives: (result, URL). A result other
    // than 0 or 1 counts as not completed.
    static std::pair<int, std::optional<std::string>> readResult(const util::JSON& answer);
};

}  // namespace social
