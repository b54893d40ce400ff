/*
 * Answers with the language of the installed source, or with the device's first preferred one
 * while the source is empty. The source is shared by the whole process and guarded by a mutex.
 */
#include "cloud/identity/LoginLanguage.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/pf/Locale.h"

namespace qcs {

namespace {

std::mutex& sourceLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::string()>& source() {
    static std::function<std::string()> function;
    return function;
}

std::string deviceLanguage() {
    lang::Ptr<pf::Locale> locale(new pf::Locale());
    const std::vector<std::string> languages = locale->getPreferedLanguages();
    return languages.empty() ? std::string() : languages.front();
}

}  // namespace

std::string loginLanguage() {
    std::function<std::string()> current;
    {
        // The lock covers only the copy. The source runs after its release, so it may itself call
        // setLoginLanguageSource without a deadlock.
        std::lock_guard<std::mutex> lock(sourceLock());
        current = source();
    }
    return current ? current() : deviceLanguage();
}

void setLoginLanguageSource(std::function<std::string()> function) {
    std::lock_guard<std::mutex> lock(sourceLock());
    source() = std::move(function);
}

}  // namespace qcs
