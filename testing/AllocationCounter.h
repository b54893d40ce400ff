#pragma once

namespace testing_support {

// Every operator new of a test program that links tessel_counting_new
// (testing/counting/) is counted: a test takes the count before and after
// the code it watches. The count is 0 for other programs.
long allocationCount();

}  // namespace testing_support
