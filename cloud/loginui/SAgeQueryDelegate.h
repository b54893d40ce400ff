#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/loginui/SAgeQueryControllerDelegate.h"

namespace qcs {

// Turns the age gate's outcome into what the game sees: the analytics
// events, the date of birth and gender in the settings registry (from 13
// years only) and the caller's callbacks. Main thread only.
class SAgeQueryDelegate : public SAgeQueryControllerDelegate,
                          public std::enable_shared_from_this<SAgeQueryDelegate> {
public:
    using Completed = std::function<void(int age, const std::string& dateOfBirth, const std::string& gender)>;
    using Cancelled = std::function<void()>;

    // Either callback may be empty.
    SAgeQueryDelegate(Completed onCompleted, Cancelled onCancelled);

    void onCompletedWithAge(int32_t age, const std::string& dateOfBirth, int32_t gender) override;
    void onCancelled() override;

    // "female" for 2, "male" for 1, "" for anything else.
    static std::string genderText(int32_t gender);

private:
    Completed m_onCompleted;
    Cancelled m_onCancelled;
};

}  // namespace qcs
