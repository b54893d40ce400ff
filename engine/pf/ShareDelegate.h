#pragma once

#include <functional>
#include <string>

#include "engine/lang/Object.h"

namespace pf {

// Offers a file or an image to the user's other programs. On the desktop
// that is the file's URL handed to the system (UrlOpener): the "menu" or
// "preview" ends as soon as it was handed over, and the callback runs then.
// A path that cannot become a file URL (empty, relative, with a NUL byte)
// ends the share without anything shown or called. One share at a time:
// a new one replaces the callback of the last.
class ShareDelegate : public lang::Object {
public:
    void openFileFromView(const std::string& name, const std::string& path, std::function<void()> callback);
    void openImageFromView(const std::string& name, const std::string& path, std::function<void()> callback);

    // How the platform's menu or preview ended; each calls the callback only
    // for its own kind of share.
    void documentInteractionControllerDidEndPreview();
    void documentInteractionControllerDidDismissOptionsMenu();

    // "file://" + the path percent-encoded; "" when the path is not absolute.
    static std::string fileURL(const std::string& path);

private:
    void share(const std::string& path, bool image, std::function<void()> callback);

    std::function<void()> m_callback;
    bool m_imageShared = false;
};

}  // namespace pf
