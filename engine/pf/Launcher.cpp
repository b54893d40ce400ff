/*
 * Lets only well-formed URLs of permitted schemes through to UrlOpener. openURL, openProgram and
 * canOpenProgram end in the local open() or canOpen(), which ask isAcceptableURL first; that
 * splits off the scheme and compares it with the fixed ones and with a program list shared by all
 * Launchers. The list sits behind a mutex and holds the build's schemes until setProgramSchemes
 * replaces it.
 */
#include "engine/pf/Launcher.h"

#include <cctype>
#include <mutex>
#include <stdexcept>

#include "engine/Settings.h"
#include "engine/lang/Log.h"
#include "engine/lang/String.h"
#include "engine/pf/AppStoreLauncherImpl.h"
#include "engine/pf/UrlOpener.h"

namespace pf {

namespace {

// A program name (or variant) must be the whole of a scheme, so that it
// cannot name a different scheme than the program's own ("a:b" would open "a").
bool isSchemeName(const std::string& name) {
    // The cast matters: isalpha and isalnum are undefined for negative char values.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '+' && c != '.' && c != '-') return false;
    return true;
}

struct ProgramSchemes {
    std::mutex mutex;
    std::vector<std::string> names = Launcher::buildProgramSchemes();
};

// The list is created on first use, which the language makes thread-safe for a local static.
ProgramSchemes& programSchemes() {
    static ProgramSchemes schemes;
    return schemes;
}

// Whether the system may be handed a URL of this (lower-case) scheme.
bool isOpenedScheme(const std::string& scheme) {
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == AppStoreLauncherImpl::STORE_SCHEME)
        return true;
    ProgramSchemes& programs = programSchemes();
    std::lock_guard<std::mutex> lock(programs.mutex);
    // For a program "chess", the schemes "chess" and "chess-lite" pass; "chess-" is too short (6
    // is not above 6) and "chesslite" lacks the hyphen.
    for (const std::string& p : programs.names)
        if (scheme == p || (scheme.size() > p.size() + 1 && scheme.compare(0, p.size(), p) == 0 && scheme[p.size()] == '-'))
            return true;
    return false;
}

bool open(const std::string& url) {
    if (!Launcher::isAcceptableURL(url)) {
        // The refused URL itself is kept out of the message.
        lang::log::write("Launcher", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "A URL that is not a well-formed URL of a scheme this game opens was not opened");
        return false;
    }
    return UrlOpener::get()->open(url);
}

bool canOpen(const std::string& url) {
    return Launcher::isAcceptableURL(url) && UrlOpener::get()->canOpen(url);
}

}  // namespace

bool Launcher::isAcceptableURL(const std::string& url) {
    if (url.empty() || url.size() > MAX_URL_LENGTH) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    size_t i = 1;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '.' ||
                              url[i] == '-'))
        ++i;
    if (i >= url.size() || url[i] != ':') return false;
    // Bytes from 0x80 up pass, as c is unsigned.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    // The schemes compared against are in lower case, so "HTTP:" matches "http".
    return isOpenedScheme(lang::toLowerCase(url.substr(0, i)));
}

std::vector<std::string> Launcher::buildProgramSchemes() {
    std::vector<std::string> names;
    for (const std::string& name : lang::split(settings::kProgramSchemes, ","))
        if (!name.empty()) names.push_back(lang::toLowerCase(name));
    return names;
}

void Launcher::setProgramSchemes(std::optional<std::vector<std::string>> schemes) {
    std::vector<std::string> names = schemes ? std::move(*schemes) : buildProgramSchemes();
    for (std::string& name : names) {
        // Checked before the shared list is touched, so a bad name leaves the schemes in use
        // unchanged. An empty vector is allowed and leaves no program scheme permitted.
        if (!isSchemeName(name)) throw std::invalid_argument("Not a scheme name: \"" + name + "\"");
        name = lang::toLowerCase(name);
    }
    ProgramSchemes& programs = programSchemes();
    std::lock_guard<std::mutex> lock(programs.mutex);
    programs.names = std::move(names);
}

std::vector<std::string> Launcher::getProgramSchemes() {
    ProgramSchemes& programs = programSchemes();
    std::lock_guard<std::mutex> lock(programs.mutex);
    // The copy is made while the lock is still held.
    return programs.names;
}

Launcher::LauncherImpl::LauncherImpl() : emailer(new EmailerSender) {}

Launcher::LauncherImpl::~LauncherImpl() {
    emailer = nullptr;
}

bool Launcher::LauncherImpl::openProgram(const std::string& name) {
    if (!isSchemeName(name)) return false;
    // A valid name is not enough: open() still refuses it unless its scheme is a permitted one.
    return open(name + "://open");
}

bool Launcher::LauncherImpl::canOpenProgram(const std::string& name, const std::string& variant) {
    if (!isSchemeName(name) || (!variant.empty() && !isSchemeName(variant))) return false;
    return canOpen(variant.empty() ? name + "://open" : name + "-" + variant + "://open");
}

Launcher::Launcher() : impl(new LauncherImpl) {}

Launcher::~Launcher() = default;

bool Launcher::openURL(const std::string& url) {
    return open(url);
}

bool Launcher::openProgram(const std::string& name) {
    return impl->openProgram(name);
}

bool Launcher::canOpenProgram(const std::string& name, const std::string& variant) {
    return impl->canOpenProgram(name, variant);
}

}  // namespace pf
