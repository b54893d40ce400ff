#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "cloud/loginui/View.h"

namespace qcs::ui {

// View trees described in JSON files, the views' interface files:
// "halverndata/layouts/<name>.json" in the bundle. A node is an object:
//   "class"       "View", "Label", "Button", "TextField", "ImageView",
//                 "Picker", "SLabel", "SLinkLabel", "SHVBox", or a class a
//                 program registered (registerClass); "View" when absent
//   "name"        the outlet's name (View::find)
//   "frame"       [x, y, width, height]
//   "background"  "#RRGGBB" or "#AARRGGBB"
//   "hidden", "alpha", "interaction" (false: touches pass through it)
//   "text", "font" ["OpenSans", 14], "textColor", "alignment" ("left",
//                 "center", "right"), "lines"          labels, buttons, fields
//   "placeholder", "secure"                          text fields
//   "image", "caps" [left, top], "fallback" (colour drawn when the image
//                 is missing)                         image views
//   "image", "highlightedImage"                       SImageButtons: faces
//                 of the normal and pressed states; "background" becomes
//                 the colour drawn where a face is missing
//   "url"                                            link labels
//   "spacing"                                        row boxes
//   "subviews"    [nodes]
// A file that is missing, too large, not JSON, nested deeper than
// MAX_DEPTH, or that names an unknown class or gives a member of the wrong
// kind is refused with an Error saying what and where; nothing half-built
// is returned. Main thread only.
class LayoutFile {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    using Factory = std::function<std::shared_ptr<View>()>;

    static constexpr int MAX_DEPTH = 32;
    static constexpr size_t MAX_BYTES = 1 << 20;

    // The tree of the file of that name (a plain name: letters, digits, "_"
    // and "-"), e.g. SUtils::interfaceFileName("SSignInView").
    static std::shared_ptr<View> load(const std::string& name);
    static std::shared_ptr<View> parse(const std::string& json);

    // Makes class name available to layout files; a later one replaces it.
    static void registerClass(const std::string& name, Factory factory);
};

}  // namespace qcs::ui
