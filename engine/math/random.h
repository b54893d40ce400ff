#pragma once

namespace math {

// The process-wide pseudo-random generator (complementary multiply with
// carry, lag 4096, its table filled by xorshift128): a double in [0, 1).
// There is no seeding: every run yields the same sequence. Main thread only;
// the state is not guarded.
double random();

}  // namespace math
