// Every text the game lays out, in every language it ships, measured as the
// fonts lay it out on the real GL context (offscreen, llvmpipe): the
// resources note each text's line box, each sprite and each panel a frame
// draws, and each screen (the menu with its notes, the level's HUD, pause
// and result, the store with every message it can say, the account screen
// with every message, the channel's screen, and texts longer than any now),
// at the game's window size and narrower ones, must keep every label inside
// the panel or button it stands in, clear of the other panels and buttons,
// of the screen's edges and of every other label, with every glyph in the
// font and no word broken over lines. Game Center's screens (the cloud's
// views, texts from the game's language) are measured through their
// labels. The German store is also compared with a golden picture.
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/Window.h"
#include "engine/game/BitmapFont.h"
#include "engine/game/DrawnLayout.h"
#include "engine/game/Resources.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "pemberlock/online/GameCenterSimulation.h"
#include "testing/TempDir.h"

namespace {

// The game's own window; the table of screens runs at narrower ones too.
constexpr int W = 1136, H = 640;
const std::pair<int, int> kScreenSizes[] = {{W, H}, {1024, 768}, {960, 640}};
// Side by side, two labels keep more than this many pixels apart ("Best" and its score).
constexpr float kGap = 6;
// A text keeps this far from a button's edges (its rounded corners).
constexpr float kButtonInset = 6;

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool contains(const Box& o, float inset = 0) const {
        return o.left >= left + inset - 0.5f && o.right <= right - inset + 0.5f && o.top >= top - 0.5f &&
               o.bottom <= bottom + 0.5f;
    }
    bool containsPoint(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    // Overlap by more than rounding.
    bool overlaps(const Box& o, float gapX = 0) const {
        return std::min(right + gapX, o.right) - std::max(left - gapX, o.left) > 0.5f &&
               std::min(bottom, o.bottom) - std::max(top, o.top) > 0.5f;
    }
};

std::string describe(const std::string& name, const Box& b) {
    std::ostringstream s;
    s << "\"" << name << "\" [" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << "]";
    return s.str();
}

struct Labelled {
    std::string name;  // a text as drawn, a run of digits, stars or shots
    Box box;
};

struct ScreenLayout {
    std::vector<Labelled> labels;
    std::vector<Labelled> panels;   // the panels' insides
    std::vector<Labelled> buttons;  // the button sprites
};

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A run of sprites drawn one after the other on a line (the digits of a
// number, the stars, the shots left) reads as one label.
std::string runOf(const std::string& sprite) {
    if (startsWith(sprite, "num_")) return "digits";
    if (startsWith(sprite, "star_")) return "stars";
    if (sprite == "projectile") return "shots";
    return "";
}

ScreenLayout classify(const game::DrawnLayout& drawn) {
    ScreenLayout layout;
    std::string lastRun;
    for (const game::DrawnItem& item : drawn.items) {
        const Box box{item.left, item.top, item.right, item.bottom};
        const std::string run = item.kind == game::DrawnItem::SPRITE ? runOf(item.name) : "";
        if (item.kind == game::DrawnItem::TEXT) {
            layout.labels.push_back({item.text, box});
        } else if (item.kind == game::DrawnItem::BOX) {
            layout.panels.push_back({"panel", box});
        } else if (startsWith(item.name, "button")) {
            layout.buttons.push_back({item.name, box});
        } else if (!run.empty()) {
            Labelled* last = layout.labels.empty() ? nullptr : &layout.labels.back();
            if (last && lastRun == run && std::abs(last->box.top - box.top) < 1 &&
                box.left <= last->box.right + 40 && box.right >= last->box.left - 40) {
                last->box.left = std::min(last->box.left, box.left);
                last->box.right = std::max(last->box.right, box.right);
                last->box.bottom = std::max(last->box.bottom, box.bottom);
            } else {
                layout.labels.push_back({run, box});
            }
        }
        // Panel slices and the world's sprites are no labels.
        lastRun = run;
    }
    return layout;
}

// What is wrong with a screen's layout, one line a fault.
std::vector<std::string> faultsOf(const ScreenLayout& layout, int width = W, int height = H) {
    std::vector<std::string> faults;
    const Box screen{0, 0, float(width), float(height)};
    std::vector<std::pair<Labelled, bool>> holders;  // true: a button
    for (const auto& p : layout.panels) holders.push_back({p, false});
    for (const auto& b : layout.buttons) holders.push_back({b, true});
    for (const auto& b : layout.buttons)
        if (!screen.contains(b.box)) faults.push_back("button off the screen: " + describe(b.name, b.box));
    for (size_t i = 0; i < layout.buttons.size(); ++i)
        for (size_t j = i + 1; j < layout.buttons.size(); ++j)
            if (layout.buttons[i].box.overlaps(layout.buttons[j].box))
                faults.push_back(
                    "buttons overlap: " + describe(layout.buttons[i].name, layout.buttons[i].box) + " and " +
                    describe(layout.buttons[j].name, layout.buttons[j].box));
    for (const Labelled& label : layout.labels) {
        const Box& b = label.box;
        if (!screen.contains(b)) faults.push_back("off the screen: " + describe(label.name, b));
        // Its holder: the smallest panel or button its middle lies in.
        const std::pair<Labelled, bool>* holder = nullptr;
        for (const auto& h : holders) {
            if (!h.first.box.containsPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2)) continue;
            if (!holder || h.first.box.width() * h.first.box.height() <
                               holder->first.box.width() * holder->first.box.height())
                holder = &h;
        }
        if (holder && !holder->first.box.contains(b, holder->second ? kButtonInset : 0))
            faults.push_back("leaves its " + holder->first.name + ": " + describe(label.name, b) + " in " +
                             describe(holder->first.name, holder->first.box));
        // Clear of every panel and button that does not hold its holder.
        for (const auto& h : holders) {
            if (holder && (&h == holder || h.first.box.contains(holder->first.box))) continue;
            if (h.first.box.overlaps(b))
                faults.push_back("runs into a " + h.first.name + ": " + describe(label.name, b) + " over " +
                                 describe(h.first.name, h.first.box));
        }
    }
    for (size_t i = 0; i < layout.labels.size(); ++i)
        for (size_t j = i + 1; j < layout.labels.size(); ++j)
            if (layout.labels[i].box.overlaps(layout.labels[j].box, kGap))
                faults.push_back("labels touch: " + describe(layout.labels[i].name, layout.labels[i].box) +
                                 " and " + describe(layout.labels[j].name, layout.labels[j].box));
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += "  " + l + "\n";
    return all;
}

// Everything a screen drew, for a failure's message.
std::string listing(const ScreenLayout& layout) {
    std::vector<std::string> lines;
    for (const auto& l : layout.panels) lines.push_back("panel " + describe(l.name, l.box));
    for (const auto& l : layout.buttons) lines.push_back("button " + describe(l.name, l.box));
    for (const auto& l : layout.labels) lines.push_back("label " + describe(l.name, l.box));
    return joined(lines);
}

std::string scriptSource(const char* relative) {
    std::ifstream in(testing_support::sourcePath(std::string("pemberlock/scripts/common/") + relative));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts of the game that are one word, in every language (the ones a
// line break must never cut).
std::set<std::string> singleWords() {
    std::ifstream in(testing_support::sourcePath("pemberlock/assets/texts.json"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const std::regex entry(R"re("([A-Z0-9_]+)": \[([^\]]*)\])re");
    const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
    std::set<std::string> words;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), entry); it != std::sregex_iterator();
         ++it) {
        const std::string texts = (*it)[2];
        for (auto q = std::sregex_iterator(texts.begin(), texts.end(), quoted); q != std::sregex_iterator();
             ++q) {
            const std::string t = (*q)[1];
            if (t.find(' ') == std::string::npos && t.find('\\') == std::string::npos) words.insert(t);
        }
    }
    return words;
}

// The labels that are a piece of a one-word text: a word broken over lines.
std::vector<std::string> brokenWords(const ScreenLayout& layout, const std::set<std::string>& words) {
    std::vector<std::string> broken;
    for (const Labelled& l : layout.labels) {
        if (words.count(l.name)) continue;
        // A line cut short ends in "...".
        std::string t = l.name;
        if (t.size() > 3 && t.compare(t.size() - 3, 3, "...") == 0) t.resize(t.size() - 3);
        if (t.empty() || words.count(t)) continue;
        for (const std::string& w : words)
            if (w.size() > t.size() && w.find(t) != std::string::npos) {
                broken.push_back(l.name + " (of " + w + ")");
                break;
            }
    }
    return broken;
}

// Every (message, detail) the store's script can say, as its source writes them.
std::vector<std::pair<std::string, std::string>> storeMessages() {
    const std::string source = scriptSource("online.lua");
    const std::regex says(R"re(storeSays\("([A-Z_]+)", (?:"([A-Z_]+)"|nil)\))re");
    std::set<std::pair<std::string, std::string>> found;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), says); it != std::sregex_iterator();
         ++it)
        found.insert({(*it)[1], (*it)[2]});
    return {found.begin(), found.end()};
}

// Every text key inside a call of name in the scripts (accountSays, showNote).
std::vector<std::string> keysSaidBy(const std::string& name, const std::string& prefix) {
    std::set<std::string> found;
    for (const char* file : {"online.lua", "gamelogic.lua"}) {
        const std::string source = scriptSource(file);
        const std::regex call(name + R"re(\(([^)]*)\))re");
        const std::regex key("\"(" + prefix + "[A-Z_]*)\"");
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator();
             ++it) {
            const std::string args = (*it)[1];
            for (auto k = std::sregex_iterator(args.begin(), args.end(), key); k != std::sregex_iterator();
                 ++k)
                found.insert((*k)[1]);
        }
    }
    return {found.begin(), found.end()};
}

struct Case {
    std::string name;
    std::string setup;  // Lua, run before the frame that is measured
};

// The screens, each set up from the menu of a game online.
std::vector<Case> screens() {
    std::vector<Case> cases;
    const std::string menu =
        "if game then leaveLevel() end state = 'menu' note = nil settings.coins = 123456 "
        "for i, name in ipairs(LEVELS) do highscores[name] = { score = 10000 + 1794 * i, stars = 3 } end "
        // A score longer than any level gives now puts its label over it.
        "highscores.level4.score = 1234567 "
        "isUnlocked = function() return true end ";
    cases.push_back({"menu", menu});
    cases.push_back({"menu offline", menu + "online.accountAvailable = function() return false end"});
    cases.push_back({"menu connecting", menu + "online.loggedIn = false"});
    for (const std::string& key : keysSaidBy("showNote", ""))
        cases.push_back({"menu with note " + key, menu + "showNote('" + key + "')"});
    const std::string level = "note = nil startLevel(4) game.score = 123456 ";
    cases.push_back(
        {"level aiming with a hint", level + "online.hintAvailable = function() return true end"});
    cases.push_back({"level paused", level + "pauseLevel()"});
    cases.push_back({"level cleared", level + "state = 'result' game.stars = 3"});
    cases.push_back({"level failed", level + "state = 'result' game.stars = 0 game.shotsLeft = 0"});
    cases.push_back({"level with note CANNOT_SAVE", level + "showNote('CANNOT_SAVE')"});
    const std::string store =
        "if game then leaveLevel() end state = 'store' note = nil settings.coins = 123456 ";
    for (const auto& [message, detail] : storeMessages()) {
        const std::string d = detail.empty() ? "nil" : "'" + detail + "'";
        cases.push_back({"store " + message + (detail.empty() ? "" : " + " + detail),
                         store + "online.store.message = '" + message + "' online.store.detail = " + d});
    }
    // A text longer than any the store says now (a key without a text is its own text).
    cases.push_back(
        {"store with a long message",
         store +
             "online.store.message = 'A message of the store far longer than any it says now, so long that "
             "it has to break into lines and then some more to be read at all' "
             "online.store.detail = 'STORE_NOT_AVAILABLE_WHY'"});
    const std::string account = "if game then leaveLevel() end state = 'account' note = nil ";
    const std::string email = account +
                              "online.guest = false online.email = 'tess.longname@example.com' "
                              "online.facebookName = 'Tess Example' online.friendsCount = 12 ";
    cases.push_back({"account as a guest", account + "online.guest = true online.accountMessage = nil"});
    for (const std::string& key : keysSaidBy("accountSays", "ACCOUNT_"))
        cases.push_back({"account signed in, " + key, email + "online.accountMessage = '" + key + "'"});
    cases.push_back({"account with a long address",
                     email +
                         "online.email = 'someone.with.a.really.long.name@a-long-domain-name.example.com' "
                         "online.facebookName = 'Somebody With A Name Longer Than Most Names Are' "
                         "online.accountMessage = 'ACCOUNT_FACEBOOK_CONNECTED'"});
    const std::string channel = "if game then leaveLevel() end state = 'menu' note = nil ";
    cases.push_back(
        {"channel", channel +
                        "online.channelScreen = function() return { open = true, "
                        "title = 'Pemberlock Videos', video = 'Four levels, one sling', seconds = 42 } end"});
    // The page's texts come from the page, however long.
    cases.push_back(
        {"channel with long titles",
         channel + "online.channelScreen = function() return { open = true, "
                   "title = string.rep('A title from the page that goes on ', 6), "
                   "video = string.rep('Averyveryverylongwordwithoutanyspaces', 2) .. ' and more words ' .. "
                   "string.rep('to fill three lines or more ', 4), seconds = 12345 } end"});
    return cases;
}

class ScreenTextLayout : public OnlineGLGameTest {
protected:
    void startOnline(int width, int height) {
        setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
        gl = std::make_unique<gametest::GLGame>(width, height);
        ASSERT_TRUE(framesUntil("online.loggedIn == true"));
        run("online.openFromMenu('store')");
        ASSERT_TRUE(framesUntil("online.storeReady() and online.productPrice(COINS_PRODUCT) ~= nil"));
    }
    // One frame's drawing, noted.
    ScreenLayout measuredFrame() {
        game::DrawnLayout drawn;
        gl->lua().getResources()->setDrawnLayout(&drawn);
        frame();
        gl->lua().getResources()->setDrawnLayout(nullptr);
        return classify(drawn);
    }
    static bool has(const ScreenLayout& layout, const std::string& text) {
        return std::any_of(layout.labels.begin(), layout.labels.end(),
                           [&](const Labelled& l) { return l.name == text; });
    }
    // The texts drawn with characters the interface's font has no glyph for
    // (they would be left out).
    std::vector<std::string> withoutGlyphs(const ScreenLayout& layout) {
        game::Resources& resources = *gl->lua().getResources();
        resources.useFont("ui");
        auto* font = dynamic_cast<game::BitmapFont*>(resources.getFont());
        std::vector<std::string> texts;
        if (!font) return {"(the interface's font is not a bitmap font)"};
        for (const Labelled& l : layout.labels)
            if (l.name != "digits" && l.name != "stars" && l.name != "shots" &&
                font->filterString(l.name) != l.name)
                texts.push_back(l.name);
        return texts;
    }
    // Every second pixel of every second row, each the mean of its four.
    static testing_support::Picture halved(const testing_support::Picture& p) {
        testing_support::Picture half;
        half.width = p.width / 2;
        half.height = p.height / 2;
        half.rgba.resize(size_t(half.width) * half.height * 4);
        for (int y = 0; y < half.height; ++y)
            for (int x = 0; x < half.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += p.rgba[(size_t(2 * y + dy) * p.width + 2 * x + dx) * 4 + c];
                    half.rgba[(size_t(y) * half.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
        return half;
    }
    testing_support::TempDir kept;
};

// The checker itself catches what it is meant to: a label into a panel
// beside it, one wider than its panel, two that touch, one leaving its button.
TEST(ScreenTextLayoutChecks, EachKindOfFaultIsFound) {
    auto layoutOf = [](std::vector<game::DrawnItem> items) {
        game::DrawnLayout drawn;
        drawn.items = std::move(items);
        return classify(drawn);
    };
    using K = game::DrawnItem;
    const K panel{K::BOX, "box_c", "", 100, 100, 500, 300};
    const K button{K::SPRITE, "button", "", 200, 240, 392, 304};
    EXPECT_TRUE(faultsOf(layoutOf({panel, {K::TEXT, "A", "inside", 120, 110, 480, 150}})).empty());
    // Wider than its panel.
    EXPECT_EQ(faultsOf(layoutOf({panel, {K::TEXT, "A", "wide", 90, 110, 510, 150}})).size(), 1u);
    // Beside the panel, into it.
    EXPECT_EQ(faultsOf(layoutOf({panel, {K::TEXT, "A", "beside", 20, 110, 110, 150}})).size(), 1u);
    // Touching a button of the panel it stands in.
    EXPECT_EQ(faultsOf(layoutOf({panel, button, {K::TEXT, "A", "low", 120, 200, 480, 245}})).size(), 1u);
    // A button's text past the button's rounded edge.
    EXPECT_EQ(faultsOf(layoutOf({button, {K::TEXT, "B", "Kaufen", 198, 255, 390, 290}})).size(), 1u);
    // A label and a number with no gap ("Best1794"); with one, none.
    const K best{K::TEXT, "BEST", "Rekord", 120, 110, 200, 150};
    EXPECT_EQ(faultsOf(layoutOf({panel, best, {K::SPRITE, "num_1", "", 202, 112, 222, 140}})).size(), 1u);
    EXPECT_TRUE(faultsOf(layoutOf({panel,
                                   best,
                                   {K::SPRITE, "num_1", "", 210, 112, 230, 140},
                                   {K::SPRITE, "num_7", "", 228, 112, 248, 140}}))
                    .empty())
        << "a number's digits are one label";
    // Off the screen.
    EXPECT_EQ(faultsOf(layoutOf({{K::TEXT, "A", "far", W - 50, 10, W + 20, 40}})).size(), 1u);
}

// The resources note a text where its glyphs are drawn: its ink lies inside
// the noted line box and spans its width, also narrowed by a scale.
TEST_F(ScreenTextLayout, ATextsNotedBoxHoldsItsInk) {
    folders.addBuiltBundle();
    unsetenv("TESSEL_CLOUD_URL");
    gl = std::make_unique<gametest::GLGame>(W, H);
    frame();
    for (const float scale : {1.0f, 0.6f}) {
        run("setBGColor(0, 0, 0) drawFrame = function() drawUITextNative({ visible = true, group = TEXTS, "
            "text = 'STORE_BUY_FAILED', font = 'ui', scaleX = " +
            std::to_string(scale) + ", scaleY = " + std::to_string(scale) +
            ", vanchor = 'TOP', hanchor = 'HCENTER' }, 500, 300) "
            "setRenderState(0, 0, 1, 1, 0, 0, 0, 1) end");
        const ScreenLayout layout = measuredFrame();
        ASSERT_EQ(layout.labels.size(), 1u);
        const Box noted = layout.labels[0].box;
        EXPECT_EQ(layout.labels[0].name, "The purchase did not go through");
        const testing_support::Picture shot = screen();
        Box ink{float(W), float(H), 0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((shot.at(x, y) & 0x00FFFFFFu) != 0 && (shot.at(x, y) & 0xFFu) > 0x40) {
                    ink.left = std::min(ink.left, float(x));
                    ink.right = std::max(ink.right, float(x + 1));
                    ink.top = std::min(ink.top, float(y));
                    ink.bottom = std::max(ink.bottom, float(y + 1));
                }
        ASSERT_LT(ink.left, ink.right) << "nothing drawn";
        EXPECT_TRUE(noted.contains(ink, -2)) << describe("noted", noted) << " " << describe("ink", ink);
        EXPECT_GT(ink.width(), noted.width() * 0.9f)
            << describe("noted", noted) << " " << describe("ink", ink);
        EXPECT_NEAR((noted.left + noted.right) / 2, 500, 2);
    }
}

TEST_F(ScreenTextLayout, EveryScreenInEveryLanguageAndSizeKeepsItsTextsInTheirPanelsAndApart) {
    const std::vector<Case> cases = screens();
    const std::set<std::string> words = singleWords();
    ASSERT_TRUE(words.count("Bestenliste")) << "the texts were not read";
    ASSERT_GT(cases.size(), 20u) << "the scripts' messages were not found";
    folders.addBuiltBundle();
    for (const auto& [width, height] : kScreenSizes) {
        endGLGame();
        startOnline(width, height);
        if (HasFatalFailure()) return;
        // What a case stands in for is put back before the next.
        run("__kept = { hint = online.hintAvailable, channel = online.channelScreen, unlocked = isUnlocked, "
            "available = online.accountAvailable, loggedIn = online.loggedIn }");
        for (const char* language : {"en", "de"}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " + language + ": " +
                             c.name);
                run(std::string("setLanguage('") + language + "')");
                run("online.hintAvailable = __kept.hint online.channelScreen = __kept.channel isUnlocked = "
                    "__kept.unlocked "
                    "online.accountAvailable = __kept.available online.loggedIn = __kept.loggedIn");
                run(c.setup);
                frame();
                const ScreenLayout layout = measuredFrame();
                EXPECT_FALSE(layout.labels.empty());
                std::vector<std::string> faults = faultsOf(layout, width, height);
                for (const std::string& missing : withoutGlyphs(layout))
                    faults.push_back("glyphs missing: " + missing);
                for (const std::string& piece : brokenWords(layout, words))
                    faults.push_back("a word broken: " + piece);
                EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n"
                                            << joined(faults) << "on the screen:\n"
                                            << listing(layout);
            }
        }
    }
}

// The German store of a German storefront as the player sees it: its price
// in euros, and a code it refused with the reason, every text in its panel.
TEST_F(ScreenTextLayout, TheGermanStoreWithARefusedCodeMatchesItsPicture) {
    folders.addBuiltBundle();
    folders.addBundleFile("SimStore.json", R"({"products": [
      {"id": "app.tessel.coins100", "title": "100 Muenzen", "description": "Ein Paket Muenzen",
       "price": 0.99, "priceLocale": "de_DE", "consumable": true}]})");
    setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
    gl = std::make_unique<gametest::GLGame>(W, H);
    ASSERT_TRUE(framesUntil("online.loggedIn == true"));
    run("setLanguage('de') settings.coins = 1500 online.openFromMenu('store')");
    ASSERT_TRUE(framesUntil("online.storeReady() and online.productPrice(COINS_PRODUCT) ~= nil"));
    EXPECT_EQ(eval("online.productPrice(COINS_PRODUCT)"), "0,99 \xE2\x82\xAC");
    run("online.redeemCode('NOT-A-CODE')");
    ASSERT_TRUE(framesUntil("online.store.message == 'STORE_CODE_REFUSED'")) << eval("online.store.message");
    // From here the game's frame has a plain background, the same at every run.
    run("NATIVE.background = false setBGColor(32, 64, 96)");
    frame();
    const ScreenLayout layout = measuredFrame();
    std::vector<std::string> faults = faultsOf(layout);
    for (const std::string& missing : withoutGlyphs(layout)) faults.push_back("glyphs missing: " + missing);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    EXPECT_TRUE(has(layout, "0,99 \xE2\x82\xAC"));
    EXPECT_TRUE(has(layout, "Der Code wurde abgelehnt"));
    EXPECT_TRUE(has(layout, "Unbekannt, abgelaufen oder benutzt"));
    EXPECT_TRUE(testing_support::matchesGolden(
        halved(screen()), testing_support::sourcePath("pemberlock/tests/golden/store-de-refused.png"), 24,
        testing_support::keptFolderFor(kept.path())));
}

// The Game Center screens' labels as the cloud's views lay them out: each
// text's box where its alignment puts it in its label, as the label's font
// measures it; a row's panel and the Done button hold them.
ScreenLayout viewLayout(qcs::ui::View& panel) {
    ScreenLayout layout;
    const qcs::ui::Point at = panel.toWindow({0, 0});
    layout.panels.push_back({"panel", {at.x, at.y, at.x + panel.frame().width, at.y + panel.frame().height}});
    std::function<void(qcs::ui::View&)> walk = [&](qcs::ui::View& view) {
        for (const auto& child : view.subviews()) {
            if (child->isHidden()) continue;
            const qcs::ui::Point o = child->toWindow({0, 0});
            const Box frame{o.x, o.y, o.x + child->frame().width, o.y + child->frame().height};
            if (auto* label = dynamic_cast<qcs::ui::Label*>(child.get())) {
                if (label->text().empty()) continue;
                const float width = label->textWidth(label->text()), height = label->lineHeight();
                float left = frame.left;
                if (label->alignment() == qcs::ui::Label::AlignCenter) left += (frame.width() - width) / 2;
                if (label->alignment() == qcs::ui::Label::AlignRight) left += frame.width() - width;
                const float top = frame.top + (frame.height() - height) / 2;
                layout.labels.push_back({label->text(), {left, top, left + width, top + height}});
            } else if (!child->subviews().empty()) {
                layout.buttons.push_back({child->name(), frame});
            }
            walk(*child);
        }
    };
    walk(panel);
    return layout;
}

const char* const kGameCenter =
    R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
  "leaderboards": {"LB_TOTAL": {"title": "Total score", "scores": [
    {"playerID": "G:2", "alias": "Somebody with a name longer than the row has room for", "score": 1234567890},
    {"playerID": "G:3", "alias": "Cy", "score": 800}]}},
  "achievements": {
    "ACH_FIRST": {"title": "First shot", "achievedText": "The ball flew"},
    "ACH_LONG": {"title": "An achievement whose title is longer than the screen is wide", "percentComplete": 40},
    "ACH_LEVELS": {"title": "Four levels", "percentComplete": 100}}})";

TEST_F(ScreenTextLayout, GameCentersScreensKeepTheirTextsInTheirRowsAndApartInEveryLanguage) {
    folders.addBuiltBundle();
    folders.addAppDataFile(GameCenterSimulation::FILE_NAME, kGameCenter);
    ASSERT_EQ(::chmod((folders.appData() + "/" + GameCenterSimulation::FILE_NAME).c_str(), 0600), 0);
    unsetenv("TESSEL_CLOUD_URL");
    gl = std::make_unique<gametest::GLGame>(W, H);
    ASSERT_TRUE(
        framesUntil("gameCenterEnabled == true and gameCenter.leaderboards.LB_TOTAL ~= nil and "
                    "gameCenter.achievements.loading == false"));
    qcs::ui::Window& window = *gl->app().getKeyWindow();
    for (const char* language : {"en", "de"}) {
        for (const char* show : {"online.showLeaderboard()", "showAchievements()"}) {
            SCOPED_TRACE(std::string(language) + ": " + show);
            run(std::string("setLanguage('") + language + "') " + show);
            // Measured at every frame: the loading line, then the rows.
            int loaded = 0;
            for (int i = 0; i < 600 && loaded < 3; ++i) {
                frame();
                qcs::ui::View* panel = window.find("gamecenter.panel");
                if (!panel) continue;
                const ScreenLayout layout = viewLayout(*panel);
                const std::vector<std::string> faults = faultsOf(layout);
                EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << joined(faults);
                if (!faults.empty()) break;
                if (layout.labels.size() > 3) ++loaded;
            }
            EXPECT_EQ(loaded, 3) << "the rows never came";
            qcs::ui::View* done = window.find("gamecenter.done");
            ASSERT_NE(done, nullptr);
            tapView(gl->app(), *done);
            ASSERT_TRUE(framesUntil([&] { return window.find("gamecenter.screen") == nullptr; }));
        }
    }
}

}  // namespace
