#pragma once

namespace standin {

// Device motion until the platform's is built: there is none.
class Accelerometer {
public:
    bool start() { return false; }
    void stop() {}
    float getX() const { return 0.0f; }
};

}  // namespace standin
