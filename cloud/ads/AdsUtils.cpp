/*
 * Gives the ad screens one place to present controllers over the game, choose tablet or phone
 * layout, dress buttons and take addresses apart. The presentation calls go through stack(), which
 * follows the key window: when that changes, the old stack is thrown away and what was presented
 * on it is no longer found. The tablet answer is process-wide state too, while the text helpers
 * work on their arguments alone.
 */
#include "cloud/ads/AdsUtils.h"

#include <algorithm>
#include <cctype>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/loginui/PresentationStack.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs::ads {

namespace {

std::optional<bool>& idiom() {
    static std::optional<bool> pad;
    return pad;
}

struct Presentations {
    ui::Window* window = nullptr;
    std::unique_ptr<ui::PresentationStack> stack;
};

// The stack of the current key window; null without one.
ui::PresentationStack* stack() {
    static Presentations p;
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    // The stored pointer serves for comparison only. Without a window the stack is dropped and
    // null returned, which is why the callers test the result first.
    if (window.get() != p.window || !window) {
        p.stack.reset();
        p.window = window.get();
        if (window) p.stack = std::make_unique<ui::PresentationStack>(window);
    }
    return p.stack.get();
}

}  // namespace

std::shared_ptr<ui::ViewController> AdsUtils::getRootViewController() {
    ui::PresentationStack* s = stack();
    return s && s->size() > 0 ? s->controllers().front() : nullptr;
}

std::shared_ptr<ui::ViewController> AdsUtils::getCurrentViewController() {
    ui::PresentationStack* s = stack();
    return s ? s->top() : nullptr;
}

std::shared_ptr<ui::ViewController> AdsUtils::getPresentedViewController(const ui::ViewController* controller) {
    ui::PresentationStack* s = stack();
    if (!s || !controller) return nullptr;
    const auto& all = s->controllers();
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.get() == controller; });
    return it == all.end() || it + 1 == all.end() ? nullptr : *(it + 1);
}

bool AdsUtils::presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool) {
    ui::PresentationStack* s = stack();
    if (!s || !controller) return false;
    const auto& all = s->controllers();
    // Searches and dismissals go by identity, so a controller may stand in the stack just once.
    if (std::find(all.begin(), all.end(), controller) != all.end()) return false;
    s->present(controller);
    return true;
}

bool AdsUtils::dismissViewController(const ui::ViewController* controller, bool) {
    ui::PresentationStack* s = stack();
    if (!s || !controller) return false;
    const auto& all = s->controllers();
    // Checked before anything is taken off, since the loop below runs until it meets the
    // controller. With A, B and C presented, dismissing B removes C, then B, and leaves A.
    if (std::none_of(all.begin(), all.end(), [&](const auto& c) { return c.get() == controller; })) return false;
    while (s->top().get() != controller) s->dismissTop();
    s->dismissTop();
    return true;
}

bool AdsUtils::interfaceIdiomIsIpad() {
    if (!idiom()) idiom() = false;
    return *idiom();
}

void AdsUtils::setInterfaceIdiomIsIpad(bool pad) {
    idiom() = pad;
}

std::string AdsUtils::pathToImage(const std::string& name) {
    return "halverndata/images/ads/" + name;
}

std::optional<std::string> AdsUtils::stringToURL(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '/') return "file://" + text;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    return text;
}

std::optional<std::map<std::string, std::string>> AdsUtils::parseArgsFromURL(const std::string& text) {
    const size_t mark = text.find('?');
    if (mark == std::string::npos || mark + 1 == text.size()) return std::nullopt;
    std::map<std::string, std::string> args;
    size_t begin = mark + 1;
    for (;;) {
        const size_t end = text.find('&', begin);
        const std::string piece = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const size_t equals = piece.find('=');
        // "x?a=1&b&a=2=3" gives one pair, a with "2=3": b has no "=", and the later a replaces the
        // first. "x?b" gives an empty map, not none.
        if (equals != std::string::npos) args[piece.substr(0, equals)] = piece.substr(equals + 1);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return args;
}

void AdsUtils::setButtonImages(SImageButton& button, const std::string& normal, const std::string& pressed,
                               const char* sign, int size) {
    constexpr uint32_t DIM = 0x99000000u;
    button.setImage(ui::Button::Normal, normal, DIM);
    button.setImage(ui::Button::Highlighted, pressed, DIM);
    // The normal image alone decides whether the sign is drawn; a missing pressed image does not
    // bring it back.
    const bool drawn = ui::PixelImage::bundleImageSize(normal).width > 0;
    button.setTitle(drawn ? "" : sign);
    button.titleLabel().setFont("OpenSans-CondensedBold", size);
    button.titleLabel().setTextColor(0xFFFFFFFFu);
}

}  // namespace qcs::ads
