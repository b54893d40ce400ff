#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace channel {

class ChannelConfiguration;

// The client of the channel service: plain GETs under the configured base
// address, each with the identity's access token as the "accessToken"
// query parameter. Every operation returns at once and runs on a detached
// worker of its own; exactly one of its two callbacks runs later on the
// main thread (the deferred call queue). Only status 200 is a success; the
// reason of a failure does not reach the caller.
//
// Every path and query component is percent-encoded (the token too), so
// that nothing a link or a page names can change what a request means;
// addresses with the token are never logged. A worker keeps this object,
// and through it the configuration and the identity, alive until it ends.
class ChannelRequests : public lang::Object {
public:
    using TextCallback = std::function<void(const std::string& text)>;
    using CountCallback = std::function<void(int count)>;
    using DoneCallback = std::function<void()>;
    using FailureCallback = std::function<void()>;
    // The front page's address and the access token it carries, so that
    // the page can be handed the token without asking the identity again.
    using FrontUrlCallback = std::function<void(const std::string& url, const std::string& accessToken)>;

    // Answers read into memory are refused beyond this size.
    static constexpr uint64_t MAX_ANSWER_BYTES = uint64_t(16) << 20;

    // Throws qcs::CloudServiceException "ChannelRequests::ChannelRequests:
    // Invalid 'config' argument." for a null configuration, then
    // "ChannelRequests::ChannelRequests: Invalid 'identity' in config." for
    // a null identity.
    ChannelRequests(std::shared_ptr<ChannelConfiguration> configuration, const lang::Ptr<qcs::Identity>& identity);
    ~ChannelRequests() override;

    // The front page's address with the device query, the locale and the
    // token; no request is made (the token may need a login).
    void getChannelFrontUrl(const FrontUrlCallback& success, const FailureCallback& failure);
    // The "newItems" number of the new-content answer (0 when it is not a
    // number); an answer that is not JSON fails.
    void getNewContentCount(const std::string& fromEpoch, const CountCallback& success,
                            const FailureCallback& failure);
    // The answer text as it came: one video (videoId not empty) or the
    // group's list. The gaming list path serves the configured gaming
    // group while the gaming channel is on.
    void getVideos(const std::string& videoId, const std::string& groupId, const TextCallback& success,
                   const FailureCallback& failure);
    void getAllVideos(const std::string& groupId, const TextCallback& success, const FailureCallback& failure);
    // playbackQuery: the video's (prepareVideoUrls); sent as its pieces.
    void logVideoPlaybackStarted(const std::string& playbackQuery, const DoneCallback& success,
                                 const FailureCallback& failure);
    void logTrackingEvent(const std::string& videoId, const std::string& event, const DoneCallback& success,
                          const FailureCallback& failure);

    // Workers still running (they post their callback as they end).
    int runningRequests() const;
    // Waits until no worker runs; false when timeout passed first.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

private:
    // What a worker does with a 200 answer's body (or, without a fetch, the
    // address) and the token it used: posts the success.
    using Finish = std::function<void(const std::string& body, const std::string& accessToken)>;

    // Runs on a worker: address (made there when makeAddress is set, else
    // the given one), token, GET unless fetch is false, then finish.
    void start(std::function<std::string()> makeAddress, bool fetch, Finish finish,
               const FailureCallback& failure);
    void run(const std::function<std::string()>& makeAddress, bool fetch, const Finish& finish,
             const FailureCallback& failure);
    void workerEnded();

    std::shared_ptr<ChannelConfiguration> m_configuration;
    lang::Ptr<qcs::Identity> m_identity;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_idle;
    int m_running = 0;
};

}  // namespace channel
