#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

// One fetch of a plain time-stamp endpoint ("today,YYYY-MM-DD,
// seconds-to-next,N" tokens) on a worker of its own. Nothing here ever
// waits for the worker: a fetch that is dropped is told to stop and left to
// end by itself, and the result is taken only once the worker is done.
class GetTimeStamp {
public:
    struct TimeStamp {
        int32_t year = 0;
        int32_t month = 0;
        int32_t day = 0;
        int32_t secondsToNext = 0;
    };

    class NotYetStartedException : public lang::Exception {
    public:
        NotYetStartedException() : lang::Exception(lang::Format("Thread not started yet.")) {}
    };
    class BadReturnException : public lang::Exception {
    public:
        explicit BadReturnException(int code) : lang::Exception(lang::Format("Error code {0}", code)) {}
    };

    // Error codes: 0 success, -1 reading the answer failed, -2 an HTTP
    // failure (any status but 200 included), -3 anything else.
    static constexpr int32_t ERROR_IO = -1;
    static constexpr int32_t ERROR_HTTP = -2;
    static constexpr int32_t ERROR_OTHER = -3;

    static constexpr int TIMEOUT_MS = 20000;
    static constexpr uint64_t MAX_BODY_BYTES = 64 * 1024;

    // The request goes to url, followed by "&uid=" and the user id when that
    // is not empty.
    GetTimeStamp(const std::string& url, const std::string& userId);
    // Tells the worker to stop; never waits for it.
    ~GetTimeStamp();
    GetTimeStamp(const GetTimeStamp&) = delete;
    GetTimeStamp& operator=(const GetTimeStamp&) = delete;

    // True once the worker has finished, whatever the outcome.
    bool hasResult() const;
    // The record; NotYetStartedException while the worker runs (it never
    // blocks), BadReturnException when it failed.
    TimeStamp getTimeStamp() const;

    // The record of an answer body and its error code (the worker's parse).
    static int32_t parse(const std::string& body, TimeStamp& out);
    static std::string requestUrl(const std::string& url, const std::string& userId);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
