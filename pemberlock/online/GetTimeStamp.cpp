/*
 * Fetches a short comma-separated text over HTTP and turns it into a date and a count of seconds.
 * The constructor starts a detached thread, and that thread and the object share one State through
 * a shared_ptr, so either may end first. The worker fills a local record and publishes it with its
 * error code and the done flag under the mutex, where hasResult and getTimeStamp read them.
 * Destruction just raises a flag that the request's progress function reports.
 */
#include "pemberlock/online/GetTimeStamp.h"

#include <atomic>
#include <charconv>
#include <thread>
#include <vector>

#include "engine/io/IOException.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"

// The mutex guards done, result and errorCode. cancelled is atomic instead, because the destructor
// sets it and the progress function reads it without the lock.
struct GetTimeStamp::State {
    std::mutex mutex;
    bool done = false;
    TimeStamp result;
    int32_t errorCode = 0;
    std::atomic<bool> cancelled{false};

    bool onProgress(double, double, double, double) { return !cancelled.load(); }
};

namespace {

// Like the C library's atoi over at most `length` characters: leading
// blanks and a sign, then digits until the first other character; 0 when
// there are none. Saturates instead of overflowing.
int32_t leadingInteger(const std::string& text, size_t from, size_t length) {
    size_t i = from;
    const size_t end = std::min(text.size(), from + length);
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holds an excess at 2147483648, so further digits cannot overflow the 64-bit value.
        // Negated, that is exactly INT32_MIN, so "-9999999999" gives -2147483648 and "9999999999"
        // gives 2147483647.
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

std::string GetTimeStamp::requestUrl(const std::string& url, const std::string& userId) {
    return userId.empty() ? url : url + "&uid=" + userId;
}

int32_t GetTimeStamp::parse(const std::string& body, TimeStamp& out) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        const size_t comma = body.find(',', start);
        if (comma == std::string::npos) {
            if (start < body.size()) tokens.push_back(body.substr(start));
            break;
        }
        tokens.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "today") {
            const std::string& date = tokens[i + 1];
            // "2024-5-7" just passes with its 8 characters: year 2024, month 5 from "5-", and day
            // 0, since nothing is left at offset 8.
            if (date.size() < 8) return ERROR_OTHER;
            out.year = leadingInteger(date, 0, 4);
            out.month = leadingInteger(date, 5, 2);
            // A date of 8 or 9 characters has no full day: read what is there.
            out.day = leadingInteger(date, 8, 2);
        } else if (tokens[i] == "seconds-to-next") {
            out.secondsToNext = leadingInteger(tokens[i + 1], 0, tokens[i + 1].size());
        }
    }
    return 0;
}

GetTimeStamp::GetTimeStamp(const std::string& url, const std::string& userId) : m_state(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_state;
    const std::string address = requestUrl(url, userId);
    // Captures the state and the address by value and not this, since the object may be gone while
    // the request runs. The captured pointer also keeps state.get() valid for the progress
    // function.
    auto run = [state, address] {
        TimeStamp result;
        int32_t code = 0;
        try {
            lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
            request->setTimeout(TIMEOUT_MS);
            request->setMaxBodySize(MAX_BODY_BYTES);
            request->setProgressFunction(net::HttpRequest::ProgressFunction(state.get(), &State::onProgress));
            const net::HttpResponse response = request->executeGet(address);
            code = response.status != 200 ? ERROR_HTTP : parse(response.body, result);
        } catch (const net::HttpRequestException&) {
            code = ERROR_HTTP;
        } catch (const io::IOException&) {
            code = ERROR_IO;
        } catch (const std::exception&) {
            code = ERROR_OTHER;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = result;
        state->errorCode = code;
        state->done = true;
    };
    try {
        // Starting a thread can throw. The failure is then stored as a finished fetch, or callers
        // polling hasResult would wait for a worker that does not exist.
        std::thread(run).detach();
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->errorCode = ERROR_OTHER;
        state->done = true;
    }
}

GetTimeStamp::~GetTimeStamp() {
    m_state->cancelled = true;
}

bool GetTimeStamp::hasResult() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->done;
}

GetTimeStamp::TimeStamp GetTimeStamp::getTimeStamp() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->done) throw NotYetStartedException();
    if (m_state->errorCode != 0) throw BadReturnException(m_state->errorCode);
    return m_state->result;
}
