/*
 * Builds the row of network buttons and carries a press through to a logout or a login.
 * onControlPressed finds the service, loginService decides whether an account must be chosen
 * first, and accountSheetAnswered completes the choice. Between the last two the service's name
 * waits in m_selectedServiceName, because the sheet reports only a button's position. The
 * callbacks hold weak references, so a pending answer keeps neither the row nor the service alive.
 */
#include "cloud/socialui/SocialServiceSelectionView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/Screen.h"
#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialService.h"
#include "cloud/socialui/SharingViewLayout.h"
#include "engine/pf/AlertPresenter.h"

namespace social {

namespace {

// The login every network button starts: never a birthday question.
const BaseSocialService::Parameters LOGIN_PARAMETERS{{"permission_request_birthday", "false"}};

// Without a presenter the message is dropped silently. The empty handler means that nothing waits
// for the OK.
void alert(const std::string& title, const std::string& message) {
    if (lang::Ptr<pf::AlertPresenter> presenter = pf::AlertPresenter::get())
        presenter->present(title, message, {qcs::localizedString("quilm_share_ok", "OK")}, {});
}

}  // namespace

SocialServiceSelectionView::SocialServiceSelectionView(const qcs::ui::Rect& frame, SocialServiceManager& manager)
    : qcs::ui::View(frame), m_manager(manager) {
    const float h = frame.height;
    int i = 0;
    for (const std::string* name : {&FACEBOOK_NAME, &TWITTER_NAME, &WEIBO_NAME}) {
        // The index advances only for a network the manager has, so a missing one leaves no gap:
        // without Twitter, Weibo takes index 1.
        if (!m_manager.socialServiceForName(*name)) continue;
        auto button = createButtonForService(*name, *name, frameForButtonAtIndex(i++, {h, h}));
        m_serviceButtons.push_back(button);
        addSubview(button);
    }
}

// With buttons of 37 by 37 on a phone, where the inset is 20, indexes 0, 1 and 2 give x 0, 57 and
// 114.
qcs::ui::Rect SocialServiceSelectionView::frameForButtonAtIndex(int index, qcs::ui::Size size) {
    return {(size.width + SharingViewLayout::serviceButtonInsetRight()) * float(index), 0, size.width, size.height};
}

std::shared_ptr<ServiceSelectionButton> SocialServiceSelectionView::createButtonForService(
    const std::string& serviceName, const std::string& title, const qcs::ui::Rect& frame) {
    // The action set below holds a bare pointer to the row, so a button made here must not be
    // pressed after the row is gone.
    auto button = std::make_shared<ServiceSelectionButton>(frame, serviceName, title, m_manager);
    // The row holds its buttons, so the action may know the row.
    button->setAction([this](qcs::ui::Button& sender) { onControlPressed(sender); });
    return button;
}

std::vector<std::string> SocialServiceSelectionView::selectedServices() const {
    std::vector<std::string> names;
    for (const auto& b : m_serviceButtons)
        if (b->isSelected()) names.push_back(b->serviceName());
    return names;
}

bool SocialServiceSelectionView::isAnyServiceSelected() const {
    for (const auto& b : m_serviceButtons)
        if (b->isSelected()) return true;
    return false;
}

void SocialServiceSelectionView::onControlPressed(qcs::ui::Button& sender) {
    ServiceSelectionButton* button = nullptr;
    // The sender is matched by address against the row's own buttons, and a press from any other
    // button is ignored.
    for (const auto& b : m_serviceButtons)
        if (b.get() == &sender) button = b.get();
    if (!button) return;
    std::shared_ptr<BaseSocialService> service = m_manager.socialServiceForName(button->serviceName());
    if (!service) return;
    if (service->isLoggedIn())
        service->logout();  // the button follows through the notification
    else
        loginService(service, *button);
}

// Takes one of three ways: an alert when the device has no account, a direct login when the
// network knows only one, or a request for the account list, whose answer may lead to the sheet.
void SocialServiceSelectionView::loginService(const std::shared_ptr<BaseSocialService>& service,
                                              ServiceSelectionButton& /*button*/) {
    const std::string name = service->displayName();
    if (!service->isAccountAvailable()) {
        alert(qcs::localizedString("quilm_share_no_account_title", "No %s Account", name),
              qcs::localizedString("quilm_share_no_account_message",
                                   "Please sign in to your %s account. Go to Settings >> %s", name));
        return;
    }
    if (!service->supportMultipleAccounts()) {
        service->loginWithParams(LOGIN_PARAMETERS, {});
        return;
    }
    std::weak_ptr<View> weakRow = weak_from_this();
    // The handler is given to the service itself, so a strong reference in it could form a cycle.
    std::weak_ptr<BaseSocialService> weakService = service;
    service->accessAccountWithCompletionHandler([weakRow, weakService, name](
                                                    const std::vector<std::string>& accounts, bool granted,
                                                    const std::optional<SocialError>&) {
        std::shared_ptr<BaseSocialService> s = weakService.lock();
        if (!s) return;
        if (!granted) {
            alert("", qcs::localizedString("quilm_share_allow_message", "Please allow this app to use %s. Go to Settings >> %s",
                                           name));
            return;
        }
        // A single account needs no sheet, so this login goes ahead even when the row is already
        // gone.
        if (accounts.size() == 1) {
            s->setPreferredAccount(accounts[0]);
            s->loginWithParams(LOGIN_PARAMETERS, {});
            return;
        }
        auto row = std::static_pointer_cast<SocialServiceSelectionView>(weakRow.lock());
        if (!row) return;  // the dialog went while the accounts were read
        // Kept by name and looked up again when the sheet answers. accountSheetAnswered clears it.
        row->m_selectedServiceName = s->serviceName();
        // A tablet's sheet has no cancel button; a phone's has it first.
        const bool tablet = qcs::ui::Screen::current().isTablet();
        std::vector<std::string> buttons;
        if (!tablet) buttons.push_back(qcs::localizedString("quilm_share_cancel", "Cancel"));
        buttons.insert(buttons.end(), accounts.begin(), accounts.end());
        // The accounts start right after the cancel index: at position 1 on a phone, and with -1
        // at position 0 on a tablet.
        const int cancelIndex = tablet ? -1 : 0;
        std::weak_ptr<View> again = row;
        if (lang::Ptr<pf::AlertPresenter> presenter = pf::AlertPresenter::get())
            presenter->present(qcs::localizedString("quilm_share_select_account", "Select an Account"), "", buttons, [again, cancelIndex](int position) {
                if (auto r = std::static_pointer_cast<SocialServiceSelectionView>(again.lock()))
                    r->accountSheetAnswered(position, cancelIndex);
            });
    });
}

void SocialServiceSelectionView::accountSheetAnswered(int buttonIndex, int cancelIndex) {
    std::shared_ptr<BaseSocialService> service =
        m_selectedServiceName ? m_manager.socialServiceForName(*m_selectedServiceName) : nullptr;
    // Cleared before any return, so a choice is used once: a second answer finds no service and
    // does nothing.
    m_selectedServiceName.reset();
    if (buttonIndex == cancelIndex || !service) return;
    // Turns a sheet position into an account index. On a phone (cancel 0) position 2 gives 2 - 0 -
    // 1 = 1, the second account; on a tablet (cancel -1) position 0 gives 0 + 1 - 1 = 0, the
    // first.
    const int index = buttonIndex - cancelIndex - 1;
    // The sheet's own strings are not kept, so the index counts in the service's cached list,
    // which must have the order the sheet showed.
    const std::optional<std::vector<std::string>> accounts = service->cachedAccounts();
    // An index beyond the accounts (they changed meanwhile) chooses none.
    if (!accounts || index < 0 || size_t(index) >= accounts->size()) return;
    const std::string& account = (*accounts)[size_t(index)];
    SOCIAL_LOG("Social", lang::log::LEVEL_INFO, "selected account: %s for %s", account.c_str(),
               service->serviceName().c_str());
    // The login call carries no account, so the preferred one has to be set before it.
    service->setPreferredAccount(account);
    service->loginWithParams(LOGIN_PARAMETERS, {});
}

}  // namespace social
