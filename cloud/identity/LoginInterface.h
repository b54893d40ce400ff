#pragma once

#include <functional>
#include <memory>

#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/Tokens.h"

namespace qcs {

// The account login interface as the account identity drives it
// (HalvernIdentity::loginWithUI): the module that draws the interface
// registers a factory once at start-up; each loginWithUI makes one
// interface, shows it on a view and keeps it until the next loginWithUI or
// the identity's end.
//
// The interface reports through the two callbacks it was made with, each
// from a call it posted to the main thread: success with the new account
// tokens after a sign-in or registration, cancel when the player closed
// it. Main thread only.
class LoginInterface {
public:
    using SuccessCallback = std::function<void(const Tokens& tokens)>;
    using CancelCallback = std::function<void()>;
    // Makes the interface for the account identity, which owns it: what
    // the interface keeps of the identity holds no count of it
    // (HalvernIdentity::Impl::link()), or the two would never be freed.
    using Factory = std::function<std::unique_ptr<LoginInterface>(
        HalvernIdentity::Impl& identity, const SuccessCallback& onSuccess, const CancelCallback& onCancel)>;

    static constexpr int SIGN_IN_VIEW = 0;
    static constexpr int REGISTRATION_VIEW = 1;

    virtual ~LoginInterface();
    virtual void showView(int view) = 0;

    // The process's factory; an empty one leaves loginWithUI without an
    // interface (it fails).
    static void setFactory(Factory factory);
    static Factory factory();
};

}  // namespace qcs
