/*
 * Chooses the presenter that alerts go through and holds it in one process-wide slot. The default
 * is built by makeDefault from the current host's command line options, and set replaces what get
 * returns.
 */
#include "engine/pf/AlertPresenter.h"

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/lang/Log.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/MessageBoxAlertPresenter.h"

namespace pf {

namespace {

const char kAnswersOption[] = "--alert-answers";

// The initialiser of this namespace-scope constant registers the option, so no other code has to
// call for it.
const bool g_registered = [] {
    framework::HostOptions::registerOption(kAnswersOption, "A,B,...",
                                           "answer alerts with these button positions, in order, "
                                           "instead of showing them");
    return true;
}();

lang::Ptr<AlertPresenter> makeDefault() {
    framework::Host* host = framework::Host::getCurrent();
    if (host) {
        auto it = host->getOptions().extra.find(kAnswersOption);
        if (it != host->getOptions().extra.end()) {
            try {
                return new ScriptedAlertPresenter(ScriptedAlertPresenter::parseAnswers(it->second));
            } catch (const std::exception& e) {
                // Answers that fail to parse are logged, and control falls through to the message
                // boxes, so a bad option does not stop alerts.
                lang::log::write("AlertBox", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "%s", e.what());
            }
        }
    }
    return new MessageBoxAlertPresenter;
}

ServiceSlot<AlertPresenter>& slot() {
    (void)g_registered;
    // A function-local static is built on the first call, whatever the order of static
    // initialisation elsewhere.
    static ServiceSlot<AlertPresenter> s(makeDefault);
    return s;
}

}  // namespace

lang::Ptr<AlertPresenter> AlertPresenter::get() {
    return slot().get();
}

void AlertPresenter::set(lang::Ptr<AlertPresenter> presenter) {
    slot().set(std::move(presenter));
}

}  // namespace pf
