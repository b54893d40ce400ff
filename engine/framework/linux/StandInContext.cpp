#include "engine/framework/linux/StandInContext.h"

#include <GLES2/gl2.h>

#include <utility>

namespace framework {

namespace {

bool isLandscape(int orientation) {
    return orientation == 1 || orientation == 3;
}

}  // namespace

// A 320 by 480 request with orientation 1 is stored as 480 by 320; no GL call happens here.
StandInContext::StandInContext(int width, int height, int orientation) : m_orientation(orientation) {
    if (isLandscape(orientation)) std::swap(width, height);
    m_width = width;
    m_height = height;
}

void StandInContext::setSize(int width, int height) {
    if (isLandscape(m_orientation)) std::swap(width, height);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    glViewport(0, 0, width, height);
}

}  // namespace framework
