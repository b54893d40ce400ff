/*
 * Runs a test body in a forked child and measures what it cost. The child takes its resource usage
 * before and after the body and sends one fixed-size Record through a pipe; the parent reads it,
 * reaps the child and turns both into a ChildUsage. A crash of the body therefore ends the child
 * and is reported to the test as text.
 */
#include "testing/ChildUsage.h"

#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

double cpuOf(const rusage& u) {
    // Adds seconds and microseconds separately, so no carry is needed: 1.6 s user and 0.7 s system
    // give 1 + 1.3 = 2.3.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Record {
    int result;
    long peakRiseKiB;
    double cpuSeconds;
    char message[512];
};

}  // namespace

ChildUsage runInChild(const std::function<int(std::string& message)>& body) {
    ChildUsage usage;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        usage.message = "pipe failed";
        return usage;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        usage.message = "fork failed";
        return usage;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        Record record{};
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string message;
        try {
            record.result = body(message);
        } catch (...) {
            // A throw still counts as a normal end: exited becomes true and the result is -2,
            // apart from the -1 of a child without a record.
            record.result = -2;
            message = "the body threw";
        }
        getrusage(RUSAGE_SELF, &after);
        record.peakRiseKiB = after.ru_maxrss - before.ru_maxrss;
        record.cpuSeconds = cpuOf(after) - cpuOf(before);
        // Copies at most 511 characters; the last byte stays zero from the initialisation and ends
        // the text.
        std::strncpy(record.message, message.c_str(), sizeof record.message - 1);
        const ssize_t written = write(pipeEnds[1], &record, sizeof record);
        // _exit skips the exit handlers and the stdio buffers inherited from the parent, whose
        // text would otherwise be printed twice.
        _exit(written == ssize_t(sizeof record) ? 0 : 1);
    }
    // The parent must give up its own write end, or read would not see the end of the pipe when
    // the child dies early.
    close(pipeEnds[1]);
    Record record{};
    size_t got = 0;
    // A pipe may deliver the record in pieces. Fewer bytes than a whole record make exited false
    // below.
    while (got < sizeof record) {
        const ssize_t n = read(pipeEnds[0], reinterpret_cast<char*>(&record) + got, sizeof record - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    usage.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == sizeof record;
    if (usage.exited) {
        usage.result = record.result;
        usage.peakRiseKiB = record.peakRiseKiB;
        usage.cpuSeconds = record.cpuSeconds;
        usage.message = record.message;
    } else {
        usage.message = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                            : "the child gave no record";
    }
    return usage;
}

}  // namespace testing_support
