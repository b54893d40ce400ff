/*
 * Draws one leaderboard or achievement screen at a time as a shaded view over the game's window. A
 * screen that opens first gets a loading panel; then the content source is asked, and each answer
 * it gives rebuilds the panel from nothing. The Done button ends the screen through the presenter,
 * and the dismissal that follows takes the view off the window. The screen and its view are set
 * together and cleared together, and answers or closes that come late are checked against them and
 * against the object's own life token.
 */
#include "pemberlock/online/GameCenterScreens.h"

#include <algorithm>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/View.h"
#include "cloud/loginui/Window.h"
#include "engine/pf/MainThread.h"

namespace {

const uint32_t kScreensShade = 0xC0101820u;
const uint32_t kScreensPanel = 0xFF22324Au;
const uint32_t kScreensRowLight = 0xFF2C4060u;
const uint32_t kScreensRowMarked = 0xFF5A4A1Eu;
const uint32_t kScreensBarTrack = 0xFF16202Eu;
const uint32_t kScreensBar = 0xFF3C8CE0u;
const uint32_t kScreensBarFull = 0xFF4CB870u;
const uint32_t kScreensText = 0xFFFFFFFFu;
const uint32_t kScreensButton = 0xFF3C8CE0u;
const uint32_t kScreensButtonDown = 0xFF2A66A8u;
const char* const kScreensFont = "OpenSans";
// Rows beyond this many are left out; the panel's height is reckoned with the same limit.
const size_t kScreensMaxRows = 8;

std::shared_ptr<qcs::ui::Label> screensLabel(const qcs::ui::Rect& frame, const std::string& text, int size,
                                      qcs::ui::Label::Alignment alignment) {
    auto l = std::make_shared<qcs::ui::Label>(frame);
    l->setFont(kScreensFont, size);
    l->setText(text);
    l->setTextColor(kScreensText);
    l->setAlignment(alignment);
    l->setNumberOfLines(1);
    l->setLineBreakMode(qcs::ui::Label::Clip);
    return l;
}

// A label's text within room pixels, as its font measures it: a smaller
// font down to 70 % of its size, then cut with "..." at its end. Names and
// titles come from the players and the game's data, however long.
void fitText(qcs::ui::Label& label, float room) {
    // The limit is worked out in whole numbers: a label of size 22 may go down to 15, since 22 * 7
    // / 10 is 15, and one of size 28 down to 19.
    const int size = label.fontSize();
    for (int s = size; s > size * 7 / 10 && label.textWidth(label.text()) > room;) label.setFont(label.fontName(), --s);
    if (label.textWidth(label.text()) <= room) return;
    std::string text = label.text();
    while (!text.empty() && label.textWidth(text + "...") > room) {
        // One code point off the end, then the spaces before it.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // Takes the lead byte once the loop above has removed the continuation bytes. For a
        // two-byte letter C3 A9 the loop drops A9 and this line C3, so no half character stays
        // behind.
        if (!text.empty()) text.pop_back();
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    // When not even one character fits beside the dots, the text is empty by now and the dots
    // stand alone.
    label.setText(text + "...");
}

const float kScreensValueGap = 16;

}  // namespace

// The window is held weakly, so the screens don't keep it alive; present has to lock it each time.
GameCenterScreens::GameCenterScreens(std::shared_ptr<qcs::ui::Window> window, ContentSource source)
    : m_window(window), m_source(std::move(source)) {}

GameCenterScreens::~GameCenterScreens() {
    // The window holds its subviews itself, so the view would stay on it after this object is
    // gone.
    if (m_view) m_view->removeFromSuperview();
}

void GameCenterScreens::present(const lang::Ptr<pf::GameCenterScreen>& screen) {
    std::shared_ptr<qcs::ui::Window> window = m_window.lock();
    if (!window) {
        // Nowhere to draw it: closed at once, where the player left it.
        pf::GameCenterPresenter::finish(screen);
        return;
    }
    if (m_screen) {
        // A copy: the close dismisses it, which clears m_screen under the call.
        const lang::Ptr<pf::GameCenterScreen> previous = m_screen;
        pf::GameCenterPresenter::finish(previous);
    }
    // Set only after the previous screen is finished: dismiss ignores a screen that is not
    // m_screen, so with the new one here already the old view would stay in the window.
    m_screen = screen;
    const qcs::ui::Rect area = window->bounds();
    m_view = std::make_shared<qcs::ui::View>(area);
    m_view->setName("gamecenter.screen");
    m_view->setBackgroundColor(kScreensShade);
    window->addSubview(m_view);
    // The loading text has to come before the source is asked. The source may answer at once, and
    // its rows would then be overwritten.
    fill({screen->kind == pf::GameCenterScreen::LEADERBOARD ? "Leaderboard" : "Achievements", {{"Loading..."}}});
    if (!m_source) return;
    std::weak_ptr<int> alive = m_alive;
    lang::Ptr<pf::GameCenterScreen> asked = screen;
    m_source(*screen, [this, alive, asked](const Content& content) {
        // The source may call this several times and at any time. The token is tested first
        // because m_screen can't be read once the object is gone; the second test drops an answer
        // meant for a screen that has since been closed or replaced.
        if (alive.expired() || m_screen != asked) return;
        fill(content);
    });
}

void GameCenterScreens::fill(const Content& content) {
    if (!m_view) return;
    while (!m_view->subviews().empty()) m_view->subviews().back()->removeFromSuperview();
    const qcs::ui::Rect area = m_view->bounds();
    const float width = std::min(area.width - 40.0f, 640.0f);
    const float rowHeight = 40.0f;
    // The title takes 70, the Done button with its margins 90, and an empty list still gets the
    // room of one row. Three rows give 70 + 120 + 90 = 280; eight or more give 480.
    const float height = 70.0f + rowHeight * float(std::max<size_t>(1, std::min(content.rows.size(), kScreensMaxRows))) + 90.0f;
    const qcs::ui::Rect panelFrame{(area.width - width) / 2, std::max(10.0f, (area.height - height) / 2), width, height};
    auto panel = std::make_shared<qcs::ui::View>(panelFrame);
    panel->setName("gamecenter.panel");
    panel->setBackgroundColor(kScreensPanel);
    m_view->addSubview(panel);
    auto title = screensLabel({20, 14, width - 40, 40}, content.title, 28, qcs::ui::Label::AlignCenter);
    title->setName("gamecenter.title");
    fitText(*title, width - 40);
    panel->addSubview(title);
    float y = 70;
    size_t shown = 0;
    for (const Row& row : content.rows) {
        if (shown == kScreensMaxRows) break;
        const std::string name = "gamecenter.row" + std::to_string(shown + 1);
        auto line = screensLabel({20, y, width - 40, rowHeight}, row.text, 22, qcs::ui::Label::AlignLeft);
        line->setName(name);
        if (row.marked)
            line->setBackgroundColor(kScreensRowMarked);
        else if (shown % 2 == 0)
            line->setBackgroundColor(kScreensRowLight);
        panel->addSubview(line);
        // The row's text in the room its value leaves it (the value in half
        // the row at most).
        float room = width - 48;
        // The value is fitted before the row's text, because its width after shrinking or cutting
        // decides what is left. In a panel 640 wide the room is 592, so a value may take 296; one
        // that measures 100 leaves the text 592 - 100 - 16 = 476.
        if (!row.value.empty()) {
            auto value = screensLabel({20, y, width - 48, rowHeight}, row.value, 22, qcs::ui::Label::AlignRight);
            value->setName(name + ".value");
            fitText(*value, (width - 48) / 2);
            room -= value->textWidth(value->text()) + kScreensValueGap;
            panel->addSubview(value);
        }
        fitText(*line, room);
        // A progress of 0 draws the empty track and no bar; only a negative one draws neither. In
        // a panel 640 wide the track is 600, so 0.5 gives a bar of 300.
        if (row.progress >= 0) {
            const float full = width - 40;
            auto track = std::make_shared<qcs::ui::View>(qcs::ui::Rect{20, y + rowHeight - 5, full, 4});
            track->setName(name + ".track");
            track->setBackgroundColor(kScreensBarTrack);
            panel->addSubview(track);
            const float p = std::min(row.progress, 1.0f);
            if (p > 0) {
                auto bar = std::make_shared<qcs::ui::View>(qcs::ui::Rect{20, y + rowHeight - 5, full * p, 4});
                bar->setName(name + ".bar");
                bar->setBackgroundColor(p >= 1 ? kScreensBarFull : kScreensBar);
                panel->addSubview(bar);
            }
        }
        y += rowHeight;
        ++shown;
    }
    // Keeps the place of the one row that the height counted, so the Done button has the same
    // margins in an empty panel.
    if (shown == 0) y += rowHeight;
    auto done = std::make_shared<qcs::ui::Button>(qcs::ui::Rect{(width - 180) / 2, y + 20, 180, 50});
    done->setName("gamecenter.done");
    done->setTitle(content.done);
    done->titleLabel().setFont(kScreensFont, 24);
    done->titleLabel().setTextColor(kScreensText);
    fitText(done->titleLabel(), 180 - 2 * 8);
    done->setBackgroundColor(qcs::ui::Button::Normal, kScreensButton);
    done->setBackgroundColor(qcs::ui::Button::Highlighted, kScreensButtonDown);
    std::weak_ptr<int> alive = m_alive;
    done->setAction([this, alive](qcs::ui::Button&) {
        if (alive.expired() || !m_screen) return;
        // The player's close: the delegate dismisses it and is told, in the
        // next turn (the button is still handling its touch).
        lang::Ptr<pf::GameCenterScreen> closed = m_screen;
        // The screen is captured now, so this closes the one the button belonged to even if
        // another is up by the next turn.
        pf::runLaterOnMainThread([alive, closed] {
            if (!alive.expired()) pf::GameCenterPresenter::finish(closed);
        });
    });
    panel->addSubview(done);
}

void GameCenterScreens::dismiss(const lang::Ptr<pf::GameCenterScreen>& screen) {
    // A close that arrives for an earlier screen must not take down the one shown now.
    if (screen != m_screen) return;
    m_screen = nullptr;
    if (m_view) m_view->removeFromSuperview();
    m_view.reset();
}
