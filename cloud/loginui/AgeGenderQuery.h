#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qcs {

class SAgeQueryController;

// The age and gender gate as the game asks for it: a screen for the date of
// birth and, from 13 years, the gender. show() puts it up; one of the two
// callbacks follows once the player confirms or closes it. The answers of
// players aged 13 or over are kept in the settings registry under "id"
// ("dob", "gender"); analytics hear of every prompt and its outcome.
// Destroying the query takes a screen still shown away without callbacks.
// Main thread only.
class AgeGenderQuery {
public:
    using Completed = std::function<void(int age, const std::string& dateOfBirth, const std::string& gender)>;
    using Cancelled = std::function<void()>;

    AgeGenderQuery(bool cancellable, const std::string& title);
    ~AgeGenderQuery();
    AgeGenderQuery(const AgeGenderQuery&) = delete;
    AgeGenderQuery& operator=(const AgeGenderQuery&) = delete;

    void show(Completed onCompleted, Cancelled onCancelled);
    // Colours as red, green, blue and alpha bytes.
    void setTextColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setButtonTextColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setHighlightColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    // The screen (tests drive it).
    SAgeQueryController& controller() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qcs
