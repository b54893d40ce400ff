#include "engine/io/FileCopy.h"

#include <cerrno>
#include <cstdio>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Format.h"

namespace io {

int64_t FileCopy::copy(FileInputStream& in, FileOutputStream& out) {
    FILE* source = in.file();
    FILE* target = out.file();
    if (!source || !target) return 0;
    // Bytes written before the copy go first; a failed flush is left to the
    // writes that follow, which report it.
    if (std::fflush(target) != 0) return 0;
    const int inFd = fileno(source);
    const int outFd = fileno(target);
    struct stat st {};
    if (fstat(inFd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // ftello counts the read-ahead of the stream's buffer.
    off_t inPos = ftello(source);
    off_t outPos = ftello(target);
    if (inPos < 0 || outPos < 0) return 0;

    constexpr size_t kPiece = size_t{1} << 30;
    int64_t total = 0;
    bool sendfileOnly = false;
    for (;;) {
        ssize_t n;
        if (!sendfileOnly) {
            off_t from = inPos, to = outPos;
            n = copy_file_range(inFd, &from, outFd, &to, kPiece, 0);
            // Another file system, or a kernel without it: sendfile copies
            // from any regular file.
            if (n < 0 && total == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)) {
                if (lseek(outFd, outPos, SEEK_SET) != outPos) break;
                sendfileOnly = true;
                continue;
            }
        } else {
            // sendfile writes at the output descriptor's own offset.
            off_t from = inPos;
            n = sendfile(outFd, inFd, &from, kPiece);
        }
        if (n < 0 && errno == EINTR) continue;
        // 0: the end (or a file the kernel cannot copy, such as a pseudo
        // file: the reads that follow find out). An error: left to them.
        if (n <= 0) break;
        inPos += n;
        outPos += n;
        total += n;
    }
    if (total == 0 && !sendfileOnly) return 0;
    // The streams go on after the copied bytes.
    if (fseeko(source, inPos, SEEK_SET) != 0) throw IOException(lang::Format("Failed to seek {0}", in.toString()));
    if (fseeko(target, outPos, SEEK_SET) != 0)
        throw IOException(lang::Format("Failed to seek {0}", out.toString()));
    return total;
}

}  // namespace io
