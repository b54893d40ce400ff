/*
 * Builds a mailto URL, hands it to UrlOpener and turns the outcome into the delegate's code.
 */
#include "engine/pf/EmailerSender.h"

#include "engine/pf/PercentEncoding.h"
#include "engine/pf/UrlOpener.h"

namespace pf {

std::string EmailerSender::mailtoURL(const std::string& recipient, const std::string& subject,
                                     const std::string& body) {
    return "mailto:" + percentEncode(recipient, "@+") + "?subject=" + percentEncode(subject) +
           "&body=" + percentEncode(body);
}

void EmailerSender::sendEmail(const std::string& recipient, const std::string& subject, const std::string& body) {
    bool handed = UrlOpener::get()->open(mailtoURL(recipient, subject, body));
    mailComposeFinished(handed ? RESULT_HANDED_OVER : 0, !handed);
}

void EmailerSender::mailComposeFinished(int result, bool error) {
    if (!_delegate) return;
    // An error outranks the result: (2, true) gives 0, (2, false) gives 1, and RESULT_HANDED_OVER,
    // -1, without an error gives 2.
    _delegate->onMailFinished(error ? 0 : result == RESULT_SENT ? 1 : 2);
}

}  // namespace pf
