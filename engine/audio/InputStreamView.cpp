/*
 * Position and length live in the view itself, so seek, skip and available are plain arithmetic on
 * them; the source is moved just by the constructor and by read.
 */
#include "engine/audio/InputStreamView.h"

#include <algorithm>

namespace audio {

InputStreamView::InputStreamView(const lang::Ptr<io::InputStream>& source) : m_source(source) {
    m_source->seek(0, 0);
    // Measured once from the start, so the view's end is fixed from here on; a negative count is
    // taken as an empty stream.
    m_length = std::max(0, m_source->available());
}

int InputStreamView::read(void* buffer, int length) {
    if (length <= 0 || m_position >= m_length) return 0;
    if (!m_source->seek(m_position, 0)) return 0;
    const int n = m_source->read(buffer, std::min(length, m_length - m_position));
    // A short read moves the position by what came, and a failed one leaves it in place.
    if (n > 0) m_position += n;
    return n;
}

int InputStreamView::skip(int count) {
    const int n = std::clamp(count, 0, m_length - m_position);
    m_position += n;
    return n;
}

bool InputStreamView::seek(int offset, int whence) {
    long long to;
    if (whence == 0)
        to = offset;
    else if (whence == 1)
        to = (long long)m_position + offset;
    else if (whence == 2)
        to = (long long)m_length + offset;
    else
        return false;
    if (to < 0 || to > m_length) return false;
    m_position = int(to);
    return true;
}

int InputStreamView::available() {
    return m_length - m_position;
}

std::string InputStreamView::toString() {
    return m_source->toString();
}

}  // namespace audio
