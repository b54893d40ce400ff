/*
 * Moves the frame and alpha of views in a straight line over time. animate records the start and
 * end values, and advance, given the time passed, sets the values for that moment. A run ends when
 * its time is up, when it is cancelled or when its view is gone; its completion gets true in the
 * first case and false in the others. Views are held weakly, so a run does not keep its view
 * alive.
 */
#include "cloud/loginui/Tween.h"

#include "cloud/loginui/View.h"

namespace qcs::ui {
namespace {

float mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

Tween::Tween() = default;
Tween::~Tween() = default;

void Tween::animate(const std::shared_ptr<View>& view, float seconds, Target target,
                    std::function<void(bool)> completion) {
    if (!view) return;
    // Before the start values are read: the old run's completion is told false here and may still
    // change the view.
    cancel(view.get());
    Running r;
    r.view = view;
    r.key = view.get();
    r.duration = seconds > 0 ? seconds : 0;
    r.fromFrame = view->frame();
    r.toFrame = target.frame.value_or(view->frame());
    r.fromAlpha = view->alpha();
    r.toAlpha = target.alpha.value_or(view->alpha());
    // A part without a target is left alone, so other code may set it during the run.
    r.moveFrame = target.frame.has_value();
    r.moveAlpha = target.alpha.has_value();
    r.step = std::move(target.step);
    r.completion = std::move(completion);
    m_running.push_back(std::move(r));
}

void Tween::advance(float dt) {
    std::vector<std::pair<std::function<void(bool)>, bool>> done;
    std::vector<Running> still;
    for (Running& r : m_running) {
        std::shared_ptr<View> view = r.view.lock();
        if (!view) {
            done.emplace_back(std::move(r.completion), false);
            continue;
        }
        // A negative step counts as 0, so time does not run backwards.
        r.elapsed += dt > 0 ? dt : 0;
        // A duration of 0 finishes at the first advance, and the division below is not reached.
        const bool finished = r.elapsed >= r.duration;
        const float t = finished ? 1 : r.elapsed / r.duration;
        if (r.moveFrame) {
            // At 0.1 s of 0.5 s, t is 0.2 and x going from 100 to 200 is 120. The last step takes
            // the target itself, free of rounding.
            const Rect f = finished ? r.toFrame
                                    : Rect{mix(r.fromFrame.x, r.toFrame.x, t), mix(r.fromFrame.y, r.toFrame.y, t),
                                           mix(r.fromFrame.width, r.toFrame.width, t),
                                           mix(r.fromFrame.height, r.toFrame.height, t)};
            view->setFrame(f);
        }
        if (r.moveAlpha) view->setAlpha(finished ? r.toAlpha : mix(r.fromAlpha, r.toAlpha, t));
        if (r.step) r.step(*view);
        if (finished)
            done.emplace_back(std::move(r.completion), true);
        else
            still.push_back(std::move(r));
    }
    // Before the completions run, or this assignment would discard the runs they start.
    m_running = std::move(still);
    // Last: a completion may animate again or drop views.
    for (auto& [completion, finished] : done)
        if (completion) completion(finished);
}

void Tween::cancel(const View* view) {
    // Collected first, since a completion may call animate and change the list being walked.
    std::vector<std::function<void(bool)>> cancelled;
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it->key == view) {
            cancelled.push_back(std::move(it->completion));
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& c : cancelled)
        if (c) c(false);
}

void Tween::cancelAll() {
    // The list is emptied before the completions run, so runs they start survive.
    std::vector<Running> all = std::move(m_running);
    m_running.clear();
    for (auto& r : all)
        if (r.completion) r.completion(false);
}

}  // namespace qcs::ui
