#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/EmailerSender.h"

namespace pf {

// Hands URLs to the system (UrlOpener) and starts or probes other programs
// through their URL schemes. Every URL is checked first, since scripts and
// servers supply them: it must start with a scheme ([A-Za-z][A-Za-z0-9+.-]*
// and ":"), hold no control character or space and be at most
// MAX_URL_LENGTH bytes; anything else is refused with false. Program names
// and variants must be scheme names themselves. Main thread.
class Launcher : public lang::Object {
public:
    class LauncherImpl : public lang::Object {
    public:
        LauncherImpl();
        ~LauncherImpl() override;

        // Opens name + "://open".
        bool openProgram(const std::string& name);
        // Asks for name + "-" + variant + "://open" (name + "://open" with no variant).
        bool canOpenProgram(const std::string& name, const std::string& variant);

        lang::Ptr<EmailerSender> emailer;
    };

    Launcher();
    ~Launcher() override;

    bool openURL(const std::string& url);
    bool openProgram(const std::string& name);
    bool canOpenProgram(const std::string& name, const std::string& variant);

    EmailerSender& getEmailer() { return *impl->emailer; }

    static bool isAcceptableURL(const std::string& url);
    static constexpr size_t MAX_URL_LENGTH = 8192;

private:
    lang::Ptr<LauncherImpl> impl;
};

}  // namespace pf
