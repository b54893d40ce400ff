#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qcs {
class SImageButton;
}
namespace qcs::ui {
class ViewController;
}

namespace qcs::ads {

// Small helpers the ads' player and pages share. Main thread, except the
// pure text operations (any thread).
class AdsUtils {
public:
    // Presenting over the game: controllers are presented in the key window
    // (ui::KeyWindow), each over the one before, through one presentation
    // stack per key window (made on first use, dropped when the key window
    // changes or goes). "Animated" or not, appearing and disappearing take
    // the stack's presentation time on the frame clock.
    //
    // The lowest presented controller, and the top one; null when none is
    // presented or there is no key window.
    static std::shared_ptr<ui::ViewController> getRootViewController();
    static std::shared_ptr<ui::ViewController> getCurrentViewController();
    // The controller presented right over that one, or null.
    static std::shared_ptr<ui::ViewController> getPresentedViewController(const ui::ViewController* controller);
    // Over the current one. False (nothing done) without a key window, for
    // null or for a controller already presented.
    static bool presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated);
    // Dismisses the controller with every one presented over it, top first.
    // False when it is not presented.
    static bool dismissViewController(const ui::ViewController* controller, bool animated);

    // Whether the ads lay themselves out for a tablet: asked once per
    // process (false on this desktop build unless set) and remembered.
    static bool interfaceIdiomIsIpad();
    // Tests: the answer from now on.
    static void setInterfaceIdiomIsIpad(bool pad);

    // "halverndata/images/ads/" + name: the bundle-relative path of an ads image.
    static std::string pathToImage(const std::string& name);
    // A button's images (bundle names), with the sign in white on a dim
    // box, in the given font size, when the bundle has no such image.
    static void setButtonImages(SImageButton& button, const std::string& normal, const std::string& pressed,
                                const char* sign, int size);

    // A playable address from a text: none for an empty text; "file://" +
    // the text when it starts with "/" (a file path, never read as a web
    // address); else the text when it is an address with a scheme (letters,
    // digits, "+", "-", "." after a first letter, then ":"); else none.
    static std::optional<std::string> stringToURL(const std::string& text);

    // The query of a URL text as key to value: none when the text holds no
    // "?" or nothing follows the first one. The part after the first "?" is
    // split at each "&"; a piece with "=" adds key (before its first "=") and
    // value (after it), undecoded, a later key replacing an earlier one;
    // pieces without "=" are skipped.
    static std::optional<std::map<std::string, std::string>> parseArgsFromURL(const std::string& text);
};

}  // namespace qcs::ads
