#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/pf/LauncherDelegate.h"

namespace pf {

// Mail on the desktop: a "mailto:" URL with the recipient, the subject and
// the body (each percent-encoded, so none can add headers) handed to the
// user's mail program. The delegate hears 2 when it was handed over (the
// program's outcome is not known here) and 0 when it could not be.
class EmailerSender : public lang::Object {
public:
    ~EmailerSender() override { _delegate = nullptr; }

    void setDelegate(LauncherDelegate* delegate) { _delegate = delegate; }
    void sendEmail(const std::string& recipient, const std::string& subject, const std::string& body);
    // The mail program's answer; result is 2 for a sent mail, other values
    // for any other outcome.
    void mailComposeFinished(int result, bool error);

    static std::string mailtoURL(const std::string& recipient, const std::string& subject, const std::string& body);
    static constexpr int RESULT_SENT = 2;
    static constexpr int RESULT_HANDED_OVER = -1;

private:
    LauncherDelegate* _delegate = nullptr;
};

}  // namespace pf
