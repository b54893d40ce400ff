/*
 * Forwards each stream call to a FileInputStream opened on a path resolved under the app-data
 * root.
 */
#include "engine/io/AppDataInputStream.h"

#include "engine/io/AppFolders.h"
#include "engine/io/FileInputStream.h"
#include "engine/lang/Object.h"

namespace io {

class AppDataInputStream::Impl : public lang::Object {
public:
    // rootPath() runs before the file member is constructed, so a refused path throws without
    // opening anything. The root is looked up once, here; changing it later does not affect an
    // open stream.
    explicit Impl(const std::string& relativePath) : file(rootPath(getAppDataRoot(), relativePath)) {}
    FileInputStream file;
};

AppDataInputStream::AppDataInputStream(const std::string& relativePath) : impl_(new Impl(relativePath)) {}

AppDataInputStream::~AppDataInputStream() = default;

int AppDataInputStream::read(void* buffer, int length) {
    return impl_->file.read(buffer, length);
}

int AppDataInputStream::skip(int count) {
    return impl_->file.skip(count);
}

bool AppDataInputStream::seek(int offset, int whence) {
    return impl_->file.seek(offset, whence);
}

int AppDataInputStream::available() {
    return impl_->file.available();
}

std::string AppDataInputStream::toString() {
    return impl_->file.toString();
}

}  // namespace io
