#pragma once

#include <memory>
#include <string>

#include "cloud/loginui/LayoutFile.h"
#include "cloud/loginui/View.h"

namespace qcs {

// The interface files of the login views: a view class's tree comes from
// the bundle's layout file (SUtils::interfaceFileName of the class, e.g.
// "SSignInView_portrait"), else from the arrangement built into the program,
// so the views show without a bundle too. A bundle file that cannot be read
// or lacks an outlet is logged and the built-in arrangement is used instead.
// Main thread only.
class SInterfaceFile {
public:
    // The built-in arrangement of a layout name; a "_portrait" name without
    // one of its own takes its class's, at x 0. Null for an unknown name.
    static std::shared_ptr<ui::View> builtIn(const std::string& name);

    // A view of class V from the class's interface file, its awakeFromNib
    // run. Throws ui::LayoutFile::Error only when the built-in arrangement
    // itself fails (a fault of the program).
    template <class V>
    static std::shared_ptr<V> make(const std::string& className) {
        registerClasses();
        const std::string name = fileName(className);
        if (std::shared_ptr<ui::View> tree = fromBundle(name)) {
            try {
                return awake<V>(tree, name);
            } catch (const ui::LayoutFile::Error& e) {
                logRefused(name, e.what());
            }
        }
        return awake<V>(builtIn(name), name);
    }

    // The outlet of that name and class in the tree; a missing or mistyped
    // one is an Error.
    template <class T>
    static std::shared_ptr<T> outlet(ui::View& root, const std::string& name) {
        ui::View* found = root.find(name);
        std::shared_ptr<T> typed = found ? std::dynamic_pointer_cast<T>(found->shared_from_this()) : nullptr;
        if (!typed) throw ui::LayoutFile::Error("no outlet \"" + name + "\" of its class");
        return typed;
    }

private:
    template <class V>
    static std::shared_ptr<V> awake(const std::shared_ptr<ui::View>& tree, const std::string& name) {
        std::shared_ptr<V> view = std::dynamic_pointer_cast<V>(tree);
        if (!view) throw ui::LayoutFile::Error(name + ": the root is not the view's class");
        view->awakeFromNib();
        return view;
    }
    static void registerClasses();
    static std::string fileName(const std::string& className);
    // Null (logged) when the bundle has no readable file of that name.
    static std::shared_ptr<ui::View> fromBundle(const std::string& name);
    static void logRefused(const std::string& name, const std::string& why);
};

}  // namespace qcs
