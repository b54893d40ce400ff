/*
 * Posts a request dialog's content as a form and translates the answer into a result code and an
 * optional URL. The graph and session are used only while the call is started; the callback keeps
 * just the handler.
 */
#include "cloud/social/linux/FacebookRequestsDialog.h"

namespace social {

void FacebookRequestsDialog::presentRequestsDialogModally(const FacebookGraphClient& graph,
                                                          const FacebookSession& session, const std::string& message,
                                                          const std::string& title,
                                                          const std::map<std::string, std::string>& parameters,
                                                          Handler handler,
                                                          const std::shared_ptr<FacebookRecipientCache>& friendCache) {
    // The caller's map is copied, then "message" and "title" overwrite entries of the same name in
    // it. Only the presence of a cache matters for "frictionless"; its recipient list is not read.
    std::map<std::string, std::string> form = parameters;
    form["message"] = message;
    form["title"] = title;
    if (friendCache) form["frictionless"] = "1";
    graph.request("dialog/apprequests", form, "POST", session.accessToken(),
                  [handler = std::move(handler)](const std::optional<util::JSON>& result,
                                                 const std::optional<SocialError>& error) {
                      if (!handler) return;
                      if (error || !result) {
                          handler(RESULT_DIALOG_NOT_COMPLETED, std::nullopt, error);
                          return;
                      }
                      const auto [code, url] = readResult(*result);
                      handler(code, url, std::nullopt);
                  });
}

std::pair<int, std::optional<std::string>> FacebookRequestsDialog::readResult(const util::JSON& answer) {
    // Not completed is the starting value, so only a numeric 0 counts as success. {"resultCode":
    // 2}, {"resultCode": "0"} and {} all give 1. Comparing as a double keeps 0.5 from being cut
    // down to 0.
    int code = RESULT_DIALOG_NOT_COMPLETED;
    if (answer.hasNumber("resultCode") && answer.getDouble("resultCode") == 0.0)
        code = RESULT_DIALOG_COMPLETED;
    // The URL is read whatever the code is, so a dialog that was not completed can still return
    // one.
    std::optional<std::string> url;
    if (answer.hasString("resultURL")) url = answer.getString("resultURL");
    return {code, url};
}

}  // namespace social
