#pragma once

namespace pf {

// Hears how a mail request ended.
class LauncherDelegate {
public:
    // 0 failed with an error, 1 sent, 2 any other outcome (cancelled, kept
    // for later, handed to a mail program whose outcome is not known).
    virtual void onMailFinished(int result) = 0;

protected:
    ~LauncherDelegate() = default;
};

}  // namespace pf
