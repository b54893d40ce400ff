#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/loginui/UIRect.h"

namespace qcs::ui {

class View;

// Frame and alpha animations of views, moved on by the frame clock that
// the host hands to advance() once a frame (the same time step as the
// deferred call queue's). Each runs linearly from the view's values when it
// starts to its targets over its duration, then lands exactly on them and
// calls its completion with true; one that is cancelled, or whose view went
// away, stops where it is and completes with false. A new animation of a
// view cancels the one it had. Main thread only.
class Tween {
public:
    struct Target {
        std::optional<Rect> frame = std::nullopt;
        std::optional<float> alpha = std::nullopt;
        // Told the view after each move, the last one included: for what
        // follows a view without being one (a web page's place). It must
        // not start or cancel animations.
        std::function<void(View&)> step = nullptr;
    };

    Tween();
    ~Tween();

    void animate(const std::shared_ptr<View>& view, float seconds, Target target,
                 std::function<void(bool finished)> completion = {});
    // Completions may start new animations; they run on the next advance.
    void advance(float dt);
    void cancel(const View* view);
    void cancelAll();
    size_t running() const { return m_running.size(); }

private:
    struct Running {
        std::weak_ptr<View> view;
        const View* key;
        float duration;
        float elapsed = 0;
        Rect fromFrame, toFrame;
        float fromAlpha, toAlpha;
        bool moveFrame, moveAlpha;
        std::function<void(View&)> step;
        std::function<void(bool)> completion;
    };
    std::vector<Running> m_running;
};

}  // namespace qcs::ui
