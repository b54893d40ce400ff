/*
 * Clears the window straight through GL and, on present, drops the recorded calls before handing
 * the frame to the host.
 */
#include "pemberlock/app/StandInScreen.h"

#include <GLES2/gl2.h>

#include "engine/framework/linux/Host.h"

StandInScreen::StandInScreen(int width, int height, OrientationType orientation)
    : gr::RecordingContext(width, height, orientation) {}

void StandInScreen::clear(uint32_t argb, bool colour, bool depth, bool stencil) {
    // Alpha sits in the top byte: 0xFF8000FF gives red about 0.5, green 0, blue 1, alpha 1.
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
    GLbitfield mask = 0;
    if (colour) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void StandInScreen::present() {
    clearRecords();
    framework::Host::presentCallback();
}
