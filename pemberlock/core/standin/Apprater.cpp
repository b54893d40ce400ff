/*
 * Counts init calls and answers false to each; the count lasts until reset, and prompt calls
 * neither of its callbacks.
 */
#include "pemberlock/core/standin/Apprater.h"

namespace standin {

namespace {
int g_uses = 0;
}

bool Apprater::init(const AppRaterConfig&) {
    ++g_uses;
    return false;
}

void Apprater::prompt(const std::string&, const std::string&, const std::string&, const std::string&,
                      std::function<void()>, const std::string&, std::function<void(int)>) {}

int Apprater::getUses() {
    return g_uses;
}

void Apprater::reset() {
    g_uses = 0;
}

}  // namespace standin
