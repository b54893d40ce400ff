#pragma once

namespace localcloud {

class LocalCloud;

// Adds every service of the cloud beyond the built-in "dev" and "echo": what
// tessel-cloud serves, and what a test that wants the whole cloud starts.
// Each cloud service adds its one line here.
void addCloudServices(LocalCloud& cloud);

}  // namespace localcloud
