/*
 * Splits each frame's time among four parts and turns the sums into a report. beginFrame sets a
 * mark, every enter and leave charges the time since the mark to the current part and moves the
 * mark on, and endFrame closes the last interval and adds the frame to the totals, the kept times
 * and the longest frames. summary() derives its figures from those, and text() and write() put
 * them out.
 */
#include "engine/lang/FrameProfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace lang {

namespace {

// Locale-free, so a comma locale cannot change the file.
// Milliseconds with two decimals, locale-free as well.
void appendMs(std::string& out, uint64_t nanos) {
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(nanos) / 1e6, std::chars_format::fixed, 2).ptr;
    out.append(digits, end);
}

void appendLine(std::string& out, const char* key, double value) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9).ptr;
    out += key;
    out += '=';
    out.append(digits, end);
    out += '\n';
}

double toMs(uint64_t nanos) {
    return static_cast<double>(nanos) / 1e6;
}

}  // namespace

const char* FrameProfile::partName(Part part) {
    switch (part) {
        case GAME:
            return "game";
        case PHYSICS:
            return "physics";
        case SCRIPTS:
            return "scripts";
        case RENDERER:
            return "renderer";
    }
    return "?";
}

uint64_t FrameProfile::steadyNanos() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

FrameProfile::FrameProfile(size_t keptFrames, Clock clock)
    : m_clock(clock ? clock : &steadyNanos), m_keep(keptFrames) {
    m_kept.reserve(m_keep);
    // The room taken now: a frame allocates nothing.
    m_longest.reserve(kLongestKept + 1);
}

FrameProfile::~FrameProfile() {
    if (s_active == this) s_active = nullptr;
}

void FrameProfile::beginFrame() {
    const uint64_t now = m_clock();
    m_inFrame = true;
    m_frameStart = now;
    m_mark = now;
    // Scopes opened between frames charge this array too, so without clearing it their time would
    // leak into the new frame.
    std::fill(std::begin(m_inFrameNanos), std::end(m_inFrameNanos), 0);
}

void FrameProfile::endFrame() {
    const uint64_t now = m_clock();
    // Uses the same reading that gives the frame's length; a second clock read would break the
    // exact sum.
    charge(now);
    m_inFrame = false;
    // The charged intervals run back to back from the frame's start, so the
    // parts sum to the frame exactly; the loop's work before it is the game's.
    m_inFrameNanos[GAME] += m_between;
    // A frame from 1000 to 1600 with 50 of loop work before it counts as 650.
    const uint64_t frame = now - m_frameStart + m_between;
    m_between = 0;
    for (int p = 0; p < kParts; ++p) m_total[p] += m_inFrameNanos[p];
    // Until it is raised further down, m_frames is this frame's own number counted from 0, and the
    // uses before that depend on it.
    if (m_frames == 0) m_firstStart = m_frameStart;
    if (m_frames > 0 && frame > m_maxAfterFirst) {
        m_maxAfterFirst = frame;
        m_longestAfterFirst = m_frames;
    }
    if (m_longest.size() < kLongestKept || frame > m_longest.back().nanos) {
        LongFrame made;
        made.index = m_frames;
        made.nanos = frame;
        std::copy(std::begin(m_inFrameNanos), std::end(m_inFrameNanos), std::begin(made.part));
        // The list runs from longest to shortest. This finds the first shorter entry, so a new 20
        // in 30, 20, 10 goes in before the 10 and equal frames keep their order.
        auto at = std::upper_bound(m_longest.begin(), m_longest.end(), frame,
                                   [](uint64_t n, const LongFrame& f) { return n > f.nanos; });
        // Inserting before dropping makes nine entries for a moment, which the constructor's
        // reserve covers.
        m_longest.insert(at, made);
        if (m_longest.size() > kLongestKept) m_longest.pop_back();
    }
    ++m_frames;
    m_frameTotal += frame;
    m_maxFrame = std::max(m_maxFrame, frame);
    m_lastEnd = now;
    if (m_kept.size() < m_keep) m_kept.push_back(frame);
}

// m_between is kept, so loop work done before a skipped frame counts in the next one that ends.
void FrameProfile::discardFrame() {
    m_inFrame = false;
}

FrameProfile::Part FrameProfile::enter(Part part) {
    // Charge before switching, or the outer part's time would go to the new one. With scripts
    // entered at 100, the renderer entered at 130 and left at 180, and scripts left at 200, each
    // gets 50.
    charge(m_clock());
    const Part outer = m_current;
    m_current = part;
    return outer;
}

void FrameProfile::leave(Part outer) {
    charge(m_clock());
    m_current = outer;
}

FrameProfile::Summary FrameProfile::summary() const {
    Summary s;
    s.frames = m_frames;
    if (m_frames == 0) return s;
    s.wallSeconds = static_cast<double>(m_lastEnd - m_firstStart) / 1e9;
    s.fps = s.wallSeconds > 0 ? static_cast<double>(m_frames) / s.wallSeconds : 0;
    s.meanMs = toMs(m_frameTotal) / static_cast<double>(m_frames);
    s.maxMs = toMs(m_maxFrame);
    s.maxAfterFirstMs = toMs(m_maxAfterFirst);
    s.longestAfterFirst = m_longestAfterFirst;
    if (!m_kept.empty()) {
        std::vector<uint64_t> sorted = m_kept;
        // Nearest rank: the smallest time at least 99 % of the kept frames do not exceed.
        const size_t rank = (sorted.size() * 99 + 99) / 100;
        // rank is 99 % of the count rounded up: 99 for 100 frames, 149 for 150 and 1 for a single
        // one, so rank - 1 cannot wrap. A copy is used because nth_element reorders.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                         sorted.end());
        s.p99Ms = toMs(sorted[rank - 1]);
    }
    if (m_frameTotal > 0) {
        for (int p = 0; p < kParts; ++p)
            s.share[p] = static_cast<double>(m_total[p]) / static_cast<double>(m_frameTotal);
    }
    return s;
}

std::string FrameProfile::text() const {
    const Summary s = summary();
    std::string out = "frames=" + std::to_string(s.frames) + "\n";
    appendLine(out, "wall_seconds", s.wallSeconds);
    appendLine(out, "fps", s.fps);
    appendLine(out, "ms_per_frame_mean", s.meanMs);
    appendLine(out, "ms_per_frame_p99", s.p99Ms);
    appendLine(out, "ms_per_frame_max", s.maxMs);
    appendLine(out, "ms_per_frame_max_after_first", s.maxAfterFirstMs);
    out += "longest_frame_after_first=" + std::to_string(s.longestAfterFirst) + "\n";
    for (int p = 0; p < kParts; ++p)
        appendLine(out, (std::string("share_") + partName(static_cast<Part>(p))).c_str(), s.share[p]);
    out += "longest_frames=";
    for (size_t i = 0; i < m_longest.size(); ++i) {
        const LongFrame& f = m_longest[i];
        if (i) out += ' ';
        out += std::to_string(f.index);
        out += ':';
        appendMs(out, f.nanos);
        for (int p = 0; p < kParts; ++p) {
            out += p == 0 ? '(' : ',';
            appendMs(out, f.part[p]);
        }
        out += ')';
    }
    out += "\n";
    return out;
}

void FrameProfile::write(const std::string& file) const {
    const std::string content = text();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing here flushes while the stream's state can still be tested; the destructor would hide
    // a failed write.
    if (out) out.close();
    if (!out) throw std::runtime_error(file + ": the frame profile cannot be written");
}

}  // namespace lang
