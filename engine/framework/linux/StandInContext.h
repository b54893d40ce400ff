#pragma once

#include "engine/framework/RenderContext.h"

namespace framework {

// The rendering context the host uses until a renderer back end is built in:
// it keeps the time, size and orientation the host asks for and is always
// ready; get() is null, so the application draws with GL itself and presents
// through Host::presentCallback. Its size follows the context's rule: the
// landscape orientations exchange width and height.
class StandInContext : public RenderContext {
public:
    StandInContext(int width, int height, int orientation);

    gr::Context* get() override { return nullptr; }
    bool isReady() override { return true; }
    float getTime() override { return m_time; }
    void setTime(float seconds) override { m_time = seconds; }
    void setSize(int width, int height) override;
    int getWidth() override { return m_width; }
    int getHeight() override { return m_height; }
    int getOrientation() override { return m_orientation; }
    void setOrientation(int orientation) override { m_orientation = orientation; }

private:
    float m_time = 0;
    int m_width = 0;
    int m_height = 0;
    int m_orientation = 0;
};

}  // namespace framework
