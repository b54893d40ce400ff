/*
 * Puts up the age and gender screen by joining a controller, which is the screen, with a delegate
 * that carries the caller's two callbacks. Impl owns both; the constructor makes the controller
 * and show() makes a new delegate each time. Colours arrive as four bytes and reach the controller
 * packed into one integer.
 */
#include "cloud/loginui/AgeGenderQuery.h"

#include <cmath>

#include "cloud/loginui/SAgeQueryController.h"
#include "cloud/loginui/SAgeQueryDelegate.h"
#include "engine/lang/Analytics.h"

namespace qcs {

class AgeGenderQuery::Impl {
public:
    void show(Completed onCompleted, Cancelled onCancelled) {
        delegate = std::make_shared<SAgeQueryDelegate>(std::move(onCompleted), std::move(onCancelled));
        // The controller gets a plain pointer, so Impl has to keep the delegate for as long as it
        // is set.
        controller->setDelegate(delegate.get());
        controller->present(false);
        lang::analytics::log("dob_gender_prompt", {});
    }

    std::shared_ptr<SAgeQueryController> controller;
    std::shared_ptr<SAgeQueryDelegate> delegate;
};

namespace {
// Bytes to a colour, through the fractions the platform's colours hold.
uint32_t colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto channel = [](uint8_t byte) {
        const float f = float(byte) * (1.0f / 255.0f);
        // Rounds instead of truncating, so a fraction that falls just under a whole number still
        // gives back its byte.
        return uint32_t(std::lround(f * 255.0f));
    };
    // Alpha goes in the top byte: red 255, green 128, blue 0, alpha 255 give 0xFFFF8000.
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}
}  // namespace

AgeGenderQuery::AgeGenderQuery(bool cancellable, const std::string& title) : m_impl(std::make_unique<Impl>()) {
    m_impl->controller = SAgeQueryController::create();
    m_impl->controller->setCancellable(cancellable);
    m_impl->controller->setTitleText(title.c_str());
}

AgeGenderQuery::~AgeGenderQuery() {
    // Detached first, so that the dismissal reaches no callback.
    m_impl->controller->setDelegate(nullptr);
    m_impl->controller->dismissNow();
}

void AgeGenderQuery::show(Completed onCompleted, Cancelled onCancelled) {
    m_impl->show(std::move(onCompleted), std::move(onCancelled));
}

void AgeGenderQuery::setTextColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_impl->controller->setTextColor(colour(r, g, b, a));
}

void AgeGenderQuery::setButtonTextColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_impl->controller->setButtonTextColor(colour(r, g, b, a));
}

void AgeGenderQuery::setHighlightColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_impl->controller->setHighlightColor(colour(r, g, b, a));
}

SAgeQueryController& AgeGenderQuery::controller() const { return *m_impl->controller; }

}  // namespace qcs
