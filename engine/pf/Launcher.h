#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/EmailerSender.h"

namespace pf {

// Hands URLs to the system (UrlOpener) and starts or probes other programs
// through their URL schemes. Every URL is checked first, since scripts and
// servers supply them: it must start with a scheme ([A-Za-z][A-Za-z0-9+.-]*
// and ":"), hold no control character or space and be at most
// MAX_URL_LENGTH bytes, and its scheme (in any case) must be one this
// system opens: "http", "https", "mailto", the store's "itms-apps", or a
// configured program's scheme, P or P-VARIANT for a program P. Anything
// else (file:, javascript:, data:, smb: ...) is refused with false and
// never reaches the system. Program names and variants must be scheme names
// themselves. Main thread.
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

    // The schemes of the programs that may be opened and probed: the build's
    // TESSEL_PROGRAM_SCHEMES until set; nullopt restores those. Throws
    // std::invalid_argument for a name that is no scheme name.
    static void setProgramSchemes(std::optional<std::vector<std::string>> schemes);
    static std::vector<std::string> getProgramSchemes();
    static std::vector<std::string> buildProgramSchemes();

private:
    lang::Ptr<LauncherImpl> impl;
};

}  // namespace pf
