/*
 * Opens a file under the bundle root and lets a FileInputStream do the work, so the stream's name
 * is the full path.
 */
#include "engine/io/BundleInputStream.h"

#include "engine/io/AppFolders.h"
#include "engine/io/FileInputStream.h"
#include "engine/lang/Object.h"

namespace io {

class BundleInputStream::Impl : public lang::Object {
public:
    // The root is looked up once, here: a later setBundleRoot does not move an open stream.
    // rootPath throws for a path that would leave the root before a file is opened.
    explicit Impl(const std::string& relativePath) : file(rootPath(getBundleRoot(), relativePath)) {}
    FileInputStream file;
};

BundleInputStream::BundleInputStream(const std::string& relativePath) : impl_(new Impl(relativePath)) {}

BundleInputStream::~BundleInputStream() = default;

int BundleInputStream::read(void* buffer, int length) {
    return impl_->file.read(buffer, length);
}

int BundleInputStream::skip(int count) {
    return impl_->file.skip(count);
}

bool BundleInputStream::seek(int offset, int whence) {
    return impl_->file.seek(offset, whence);
}

int BundleInputStream::available() {
    return impl_->file.available();
}

std::string BundleInputStream::toString() {
    return impl_->file.toString();
}

}  // namespace io
