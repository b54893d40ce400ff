/*
 * Turns the alert's button code into an answer and hands it, with the callbacks the prompt stored,
 * to AppraterImplBase::userAnswered, which records it and then runs them.
 */
#include "engine/pf/apprater/AppraterAlertBoxListener.h"

#include "engine/pf/apprater/AppraterImplBase.h"
#include "engine/pf/apprater/AppraterState.h"

namespace apprater {

void AppraterAlertBoxListener::onButtonPressed(pf::AlertBox*, int code) {
    Apprater::Result result = code == 10 ? Apprater::RATE : code == 9 ? Apprater::DECLINE : Apprater::LATER;
    AppraterState& s = AppraterState::get();
    // Copies: the callbacks may start another prompt.
    Apprater::AnswerCallback answer = s.answer;
    std::function<bool()> launch = s.launch;
    AppraterImplBase::userAnswered(result, answer, launch);
}

}  // namespace apprater
