#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/pf/GameCenterPresenter.h"

namespace qcs::ui {
class View;
class Window;
}  // namespace qcs::ui

// The leaderboard and achievement screens on Linux, drawn with the cloud's
// view toolkit in the game's key window: a title, one line a row (rank and
// player with the score at the right; or an achievement with its progress
// at the right and as a bar under it) and a Done button that closes the
// screen as the player's close would. Main thread only.
class GameCenterScreens : public pf::GameCenterPresenter {
public:
    struct Row {
        Row(std::string text, std::string value = {}, float progress = -1, bool marked = false)
            : text(std::move(text)), value(std::move(value)), progress(progress), marked(marked) {}

        std::string text;
        std::string value;     // at the right; may be empty
        float progress = -1;   // 0 to 1: a bar under the row; below 0: none
        bool marked = false;   // the local player's score, an achievement achieved
    };
    struct Content {
        std::string title;
        std::vector<Row> rows;
        std::string done = "Done";
    };
    using ContentDone = std::function<void(const Content& content)>;
    // What a screen shows, asked for when it opens; answered at once, later
    // or both (a loading screen first).
    using ContentSource = std::function<void(const pf::GameCenterScreen& screen, ContentDone done)>;

    GameCenterScreens(std::shared_ptr<qcs::ui::Window> window, ContentSource source);
    ~GameCenterScreens() override;

    void present(const lang::Ptr<pf::GameCenterScreen>& screen) override;
    void dismiss(const lang::Ptr<pf::GameCenterScreen>& screen) override;

    // The view of the screen shown now, null when none is (tests).
    qcs::ui::View* shownView() const { return m_view.get(); }

private:
    void fill(const Content& content);

    std::weak_ptr<qcs::ui::Window> m_window;
    ContentSource m_source;
    lang::Ptr<pf::GameCenterScreen> m_screen;
    std::shared_ptr<qcs::ui::View> m_view;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
