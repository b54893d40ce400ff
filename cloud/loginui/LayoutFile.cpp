/*
 * Builds a tree of views from a JSON layout. load checks the name and reads the bundle file, parse
 * turns its text into JSON, and build makes one view for each node, calling itself for the
 * subviews. A node's class picks a factory from a shared table, which registerClass can extend and
 * which has to hold a class before a layout naming it is parsed. Members are read through small
 * checking helpers that throw LayoutFile::Error through fail, so a bad member ends the whole build
 * and the views made so far are released with their shared pointers.
 */
#include "cloud/loginui/LayoutFile.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Picker.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SLabel.h"
#include "cloud/loginui/SLinkLabel.h"
#include "cloud/loginui/TextField.h"
#include "engine/io/AppFolders.h"
#include "engine/util/JSON.h"

namespace qcs::ui {
namespace {

// The table is a function's static, made at first use, so registerClass also works while other
// files' statics are being set up.
std::map<std::string, LayoutFile::Factory>& classes() {
    static std::map<std::string, LayoutFile::Factory> table = {
        {"View", [] { return std::make_shared<View>(); }},
        {"Label", [] { return std::make_shared<Label>(); }},
        {"Button", [] { return std::make_shared<Button>(); }},
        {"TextField", [] { return std::make_shared<TextField>(); }},
        {"ImageView", [] { return std::make_shared<ImageView>(); }},
        {"Picker", [] { return std::make_shared<Picker>(); }},
        {"SLabel", [] { return std::make_shared<qcs::SLabel>(); }},
        {"SLinkLabel", [] { return std::make_shared<qcs::SLinkLabel>(""); }},
        {"SHVBox", [] { return std::make_shared<qcs::SHVBox>(); }},
    };
    return table;
}

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw LayoutFile::Error(where + ": " + what);
}

// Null means the member is absent and the caller keeps the view's default; a member that is
// present with another type throws instead of being ignored.
const util::JSON* member(const util::JSON& node, const char* key, util::JSON::Type type, const std::string& where) {
    if (!node.hasKey(key)) return nullptr;
    const util::JSON* value = &node.get(key);
    if (value->getType() != type) fail(where, std::string("\"") + key + "\" has the wrong kind");
    return value;
}

float number(const util::JSON& value, const std::string& where) {
    if (!value.isNumber()) fail(where, "a number is expected");
    const double d = value.getDouble();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The bound also keeps the callers' conversions to int within range.
    if (!(d > -1e6 && d < 1e6)) fail(where, "a number is out of range");
    return float(d);
}

uint32_t colour(const std::string& text, const std::string& where) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') fail(where, "a colour is \"#RRGGBB\" or \"#AARRGGBB\"");
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) fail(where, "a colour has hex digits only");
    // The checks above leave 6 or 8 hex digits, so stoul cannot throw and the value fits in 32
    // bits.
    uint32_t value = uint32_t(std::stoul(text.substr(1), nullptr, 16));
    // Six digits carry no alpha and become opaque: "#336699" gives 0xFF336699, while "#80336699"
    // is kept as 0x80336699.
    return text.size() == 7 ? (0xFF000000u | value) : value;
}

Label::Alignment alignment(const std::string& text, const std::string& where) {
    if (text == "left") return Label::AlignLeft;
    if (text == "center") return Label::AlignCenter;
    if (text == "right") return Label::AlignRight;
    fail(where, "alignment is \"left\", \"center\" or \"right\"");
}

// The label-like parts of a node on a label.
void applyText(Label& label, const util::JSON& node, const std::string& where) {
    if (auto* t = member(node, "text", util::JSON::String, where)) label.setText(t->getString());
    if (auto* f = member(node, "font", util::JSON::Array, where)) {
        const auto& a = f->getArray();
        if (a.size() != 2 || !a[0].isString()) fail(where, "\"font\" is [name, size]");
        const float size = number(a[1], where);
        if (size < 1 || size > 512) fail(where, "a font size is 1 to 512");
        // A fractional size is cut, not rounded: 14.9 becomes 14.
        label.setFont(a[0].getString(), int(size));
    }
    if (auto* c = member(node, "textColor", util::JSON::String, where)) label.setTextColor(colour(c->getString(), where));
    if (auto* a = member(node, "alignment", util::JSON::String, where)) label.setAlignment(alignment(a->getString(), where));
    if (auto* l = member(node, "lines", util::JSON::Number, where)) {
        const float lines = number(*l, where);
        if (lines < 0 || lines > 100) fail(where, "\"lines\" is 0 to 100");
        label.setNumberOfLines(int(lines));
    }
}

// where is the path of the node, used in error texts. Each level adds its class and each subview
// its index, so a label that is the first child of a root View reports as "layout/View[0]/Label".
std::shared_ptr<View> build(const util::JSON& node, const std::string& where, int depth) {
    // The root has depth 0, so a tree may have MAX_DEPTH + 1 levels. The check comes before
    // anything is made and bounds the recursion on deeply nested input.
    if (depth > LayoutFile::MAX_DEPTH) fail(where, "nested too deep");
    if (!node.isObject()) fail(where, "a view is an object");
    std::string cls = "View";
    if (auto* c = member(node, "class", util::JSON::String, where)) cls = c->getString();
    auto it = classes().find(cls);
    if (it == classes().end()) fail(where, "unknown class \"" + cls + "\"");
    std::shared_ptr<View> view = it->second();
    // A registered factory may return null; it is refused here because the lines below use the
    // view unchecked.
    if (!view) fail(where, "class \"" + cls + "\" made no view");
    const std::string here = where + "/" + cls;

    if (auto* n = member(node, "name", util::JSON::String, here)) view->setName(n->getString());
    if (auto* f = member(node, "frame", util::JSON::Array, here)) {
        const auto& a = f->getArray();
        if (a.size() != 4) fail(here, "\"frame\" is [x, y, width, height]");
        const float w = number(a[2], here), h = number(a[3], here);
        if (w < 0 || h < 0) fail(here, "a frame's size is not negative");
        view->setFrame({number(a[0], here), number(a[1], here), w, h});
    }
    if (auto* b = member(node, "background", util::JSON::String, here)) view->setBackgroundColor(colour(b->getString(), here));
    if (auto* h = member(node, "hidden", util::JSON::Bool, here)) view->setHidden(h->getBool());
    if (auto* a = member(node, "alpha", util::JSON::Number, here)) view->setAlpha(number(*a, here));

    if (auto* i = member(node, "interaction", util::JSON::Bool, here)) view->setUserInteractionEnabled(i->getBool());

    // The casts test what the factory really made, not the class name, so a registered class
    // derived from one of these kinds takes the same members. Only the first matching branch runs,
    // and a member that the branch does not read is ignored without an error.
    if (auto* button = dynamic_cast<Button*>(view.get())) {
        applyText(button->titleLabel(), node, here);
        if (auto* faced = dynamic_cast<qcs::SImageButton*>(button)) {
            // The background colour stands in for a face the bundle lacks;
            // drawn under the face it would show round its corners.
            const uint32_t fallback = view->backgroundColor();
            auto* normal = member(node, "image", util::JSON::String, here);
            auto* pressed = member(node, "highlightedImage", util::JSON::String, here);
            // The colour was saved in fallback before this clears it. With neither face named, the
            // background stays an ordinary fill.
            if (normal || pressed) view->setBackgroundColor(0);
            if (normal) faced->setImage(Button::Normal, normal->getString(), fallback);
            if (pressed) faced->setImage(Button::Highlighted, pressed->getString(), fallback);
        }
    } else if (auto* label = dynamic_cast<Label*>(view.get())) {
        applyText(*label, node, here);
        if (auto* link = dynamic_cast<qcs::SLinkLabel*>(label))
            if (auto* u = member(node, "url", util::JSON::String, here)) link->setURL(u->getString());
    } else if (auto* field = dynamic_cast<TextField*>(view.get())) {
        if (auto* t = member(node, "text", util::JSON::String, here)) field->setText(t->getString());
        if (auto* p = member(node, "placeholder", util::JSON::String, here)) field->setPlaceholder(p->getString());
        if (auto* s = member(node, "secure", util::JSON::Bool, here)) field->setSecure(s->getBool());
        if (auto* c = member(node, "textColor", util::JSON::String, here)) field->setTextColor(colour(c->getString(), here));
    } else if (auto* image = dynamic_cast<ImageView*>(view.get())) {
        if (auto* i = member(node, "image", util::JSON::String, here)) image->setImageName(i->getString());
        if (auto* f = member(node, "fallback", util::JSON::String, here)) image->setFallbackColor(colour(f->getString(), here));
        if (auto* c = member(node, "caps", util::JSON::Array, here)) {
            const auto& a = c->getArray();
            if (a.size() != 2) fail(here, "\"caps\" is [left, top]");
            image->setCaps(int(number(a[0], here)), int(number(a[1], here)));
        }
    } else if (auto* box = dynamic_cast<qcs::SHVBox*>(view.get())) {
        if (auto* s = member(node, "spacing", util::JSON::Number, here)) box->setSpacing(int32_t(number(*s, here)));
    }

    // Children are added in array order, after the view's own members are set. An exception from a
    // child passes straight through, so the caller never receives a tree with some children left
    // out.
    if (auto* subs = member(node, "subviews", util::JSON::Array, here)) {
        int i = 0;
        for (const util::JSON& sub : subs->getArray())
            view->addSubview(build(sub, here + "[" + std::to_string(i++) + "]", depth + 1));
    }
    return view;
}

// The name becomes part of a file path, so dots and separators are refused: "../x" fails, and a
// name cannot lead out of the layouts folder.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

}  // namespace

std::shared_ptr<View> LayoutFile::parse(const std::string& json) {
    // Checked here as well as bounded in load, since parse can be called directly with a text of
    // any length.
    if (json.size() > MAX_BYTES) fail("layout", "larger than " + std::to_string(MAX_BYTES) + " bytes");
    util::JSON root;
    try {
        root.parse(json);
    } catch (const std::exception& e) {
        // The JSON reader's own exceptions become an Error, so callers need to catch one type
        // only.
        fail("layout", std::string("not JSON: ") + e.what());
    }
    return build(root, "layout", 0);
}

std::shared_ptr<View> LayoutFile::load(const std::string& name) {
    if (!plainName(name)) fail("layout", "\"" + name + "\" is not a layout name");
    const std::string path = io::rootPath(io::getBundleRoot(), "halverndata/layouts/" + name + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(name, "no layout file");
    std::string text;
    // One byte more than the limit is asked for. A file that is too large then arrives as
    // MAX_BYTES + 1 bytes and parse refuses it, without the file's size being queried or the rest
    // being read.
    text.resize(MAX_BYTES + 1);
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer ends the read early, which is the usual case; gcount tells
    // how much of the buffer is real text.
    text.resize(size_t(in.gcount()));
    try {
        return parse(text);
    } catch (const Error& e) {
        // Puts the file's name before the path, as in "SSignInView: layout: unknown class "Foo"".
        throw Error(name + ": " + e.what());
    }
}

// Assignment replaces an existing entry, the built-in ones included. Views already built are not
// affected; later builds use the new factory.
void LayoutFile::registerClass(const std::string& name, Factory factory) { classes()[name] = std::move(factory); }

}  // namespace qcs::ui
