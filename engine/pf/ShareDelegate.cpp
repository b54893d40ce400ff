/*
 * Shares a file by opening its URL and then signalling the end of the share itself, within the
 * same call. Both openers go through share, which stores the kind and the callback first, because
 * the two end methods read them to decide whether to call.
 */
#include "engine/pf/ShareDelegate.h"

#include "engine/pf/PercentEncoding.h"
#include "engine/pf/UrlOpener.h"

namespace pf {

std::string ShareDelegate::fileURL(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return "";
    return "file://" + percentEncode(path, "/");
}

void ShareDelegate::share(const std::string& path, bool image, std::function<void()> callback) {
    m_imageShared = image;
    m_callback = std::move(callback);
    std::string url = fileURL(path);
    // The new callback is already stored here, so even a refused path replaces the one of the
    // share before.
    if (url.empty()) return;
    UrlOpener::get()->open(url);
    if (image)
        documentInteractionControllerDidEndPreview();
    else
        documentInteractionControllerDidDismissOptionsMenu();
}

void ShareDelegate::openFileFromView(const std::string&, const std::string& path, std::function<void()> callback) {
    share(path, false, std::move(callback));
}

void ShareDelegate::openImageFromView(const std::string&, const std::string& path, std::function<void()> callback) {
    share(path, true, std::move(callback));
}

void ShareDelegate::documentInteractionControllerDidEndPreview() {
    if (m_imageShared && m_callback) m_callback();
}

void ShareDelegate::documentInteractionControllerDidDismissOptionsMenu() {
    if (!m_imageShared && m_callback) m_callback();
}

}  // namespace pf
