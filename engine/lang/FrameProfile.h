#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lang {

// Where the main thread's frame time goes: every nanosecond between a
// frame's start and end is charged to exactly one part, the innermost scope
// open at the time (a renderer call made from inside the scripts is the
// renderer's, not the scripts'), and the game's when no scope is open. So
// the parts of a frame add up to the whole frame.
//
// Off unless a profile is active: each hook is then a null check. On, a
// scope costs two clock reads (none when it opens the part already open) and
// a frame allocates nothing. Main thread only.
class FrameProfile {
public:
    enum Part { GAME, PHYSICS, SCRIPTS, RENDERER };
    static constexpr int kParts = 4;
    // "game", "physics", "scripts", "renderer".
    static const char* partName(Part part);

    // Nanoseconds of a monotonic clock.
    using Clock = uint64_t (*)();
    static uint64_t steadyNanos();

    // Keeps the times of the first keptFrames frames for the percentiles (the
    // room is taken now); later frames count in the totals and the mean only.
    explicit FrameProfile(size_t keptFrames = kDefaultKeptFrames, Clock clock = &steadyNanos);
    ~FrameProfile();
    FrameProfile(const FrameProfile&) = delete;
    FrameProfile& operator=(const FrameProfile&) = delete;

    // An hour at 60 frames a second.
    static constexpr size_t kDefaultKeptFrames = 216000;

    // The profile the hooks feed, null when profiling is off.
    static FrameProfile* active() { return s_active; }
    // Makes this the active profile (the one before is left); a profile
    // that is destroyed while active turns profiling off.
    void activate() { s_active = this; }
    static void deactivate() { s_active = nullptr; }

    // One frame of the active profile for the life of the object; a frame
    // begun inside a frame is part of the outer one.
    class Frame {
    public:
        Frame() : m_profile(s_active && !s_active->m_inFrame ? s_active : nullptr) {
            if (m_profile) m_profile->beginFrame();
        }
        ~Frame() {
            if (m_profile) m_profile->endFrame();
        }
        // Not a frame after all (the loop skipped it): nothing of it counts.
        void discard() {
            if (m_profile) m_profile->discardFrame();
            m_profile = nullptr;
        }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        FrameProfile* m_profile;
    };

    // The main loop's own work between two frames (its timers, posted
    // events, the web engine's pump): its time counts in the next frame, as
    // the game's, so that a frame's time is the whole turn of the loop that
    // led to it, waits for the next frame left out. Inside a frame it is
    // nothing of its own.
    class Between {
    public:
        Between() : m_profile(s_active && !s_active->m_inFrame ? s_active : nullptr) {
            if (m_profile) m_start = m_profile->m_clock();
        }
        ~Between() {
            if (m_profile && s_active == m_profile && !m_profile->m_inFrame)
                m_profile->m_between += m_profile->m_clock() - m_start;
        }
        Between(const Between&) = delete;
        Between& operator=(const Between&) = delete;

    private:
        FrameProfile* m_profile;
        uint64_t m_start = 0;
    };

    // Charges the time of its life to part, less that of the scopes opened
    // inside it. Leaving by an exception restores the part around it.
    class Scope {
    public:
        explicit Scope(Part part) : m_profile(s_active && s_active->m_current != part ? s_active : nullptr) {
            if (m_profile) m_outer = m_profile->enter(part);
        }
        ~Scope() {
            if (m_profile) m_profile->leave(m_outer);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FrameProfile* m_profile;
        Part m_outer = GAME;
    };

    // f() inside a scope of part.
    template <class F>
    static decltype(auto) timed(Part part, F&& f) {
        const Scope scope(part);
        return f();
    }

    struct Summary {
        uint64_t frames = 0;
        // From the first frame's start to the last one's end, the loop's work
        // between frames included.
        double wallSeconds = 0;
        double fps = 0;             // frames / wallSeconds
        double meanMs = 0;          // of the frames' own times
        double p99Ms = 0;           // nearest rank, of the kept frames
        double maxMs = 0;           // of all frames
        // The longest frame but the first (which compiles shaders and loads
        // the level), and its number counted from 0; 0 with fewer than two frames.
        double maxAfterFirstMs = 0;
        uint64_t longestAfterFirst = 0;
        double share[kParts] = {};  // of the frames' time; 0 without frames
    };
    Summary summary() const;

    // The kLongestKept longest frames, longest first (of equal ones the
    // earlier), each with its number counted from 0 and its parts: what a
    // long frame went to.
    static constexpr size_t kLongestKept = 8;
    struct LongFrame {
        uint64_t index = 0;
        uint64_t nanos = 0;
        uint64_t part[kParts] = {};
    };
    const std::vector<LongFrame>& longest() const { return m_longest; }

    // "key=value" lines: frames, wall_seconds, fps, ms_per_frame_mean,
    // ms_per_frame_p99, ms_per_frame_max, ms_per_frame_max_after_first,
    // longest_frame_after_first, share_game, share_physics, share_scripts,
    // share_renderer, longest_frames (each as "N:ms(game,physics,scripts,
    // renderer ms)", longest first, separated by spaces).
    std::string text() const;
    // The text into file, replacing it; throws std::runtime_error naming the
    // file when it cannot be written whole.
    void write(const std::string& file) const;

    // Totals in nanoseconds, for tests and callers that sum themselves.
    uint64_t partNanos(Part part) const { return m_total[part]; }
    uint64_t frameNanos() const { return m_frameTotal; }
    uint64_t frames() const { return m_frames; }

private:
    void beginFrame();
    void endFrame();
    void discardFrame();
    Part enter(Part part);
    void leave(Part outer);
    void charge(uint64_t now) {
        m_inFrameNanos[m_current] += now - m_mark;
        m_mark = now;
    }

    static inline FrameProfile* s_active = nullptr;

    Clock m_clock;
    Part m_current = GAME;
    bool m_inFrame = false;
    uint64_t m_mark = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_between = 0;  // the loop's work since the last frame
    uint64_t m_inFrameNanos[kParts] = {};
    uint64_t m_total[kParts] = {};
    uint64_t m_frameTotal = 0;
    uint64_t m_frames = 0;
    uint64_t m_maxFrame = 0;
    uint64_t m_maxAfterFirst = 0;
    uint64_t m_longestAfterFirst = 0;
    uint64_t m_firstStart = 0;
    uint64_t m_lastEnd = 0;
    std::vector<uint64_t> m_kept;
    size_t m_keep;
    std::vector<LongFrame> m_longest;
};

}  // namespace lang
