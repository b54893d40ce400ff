// The sanitizer settings every fuzz target and replay program starts with;
// ASAN_OPTIONS (TSAN_OPTIONS) given at run time still add to and override them.
//
// allocator_may_return_null: a small archive header may declare sizes that
// make libarchive ask for terabytes. The plain build gets null there and the
// archive is refused cleanly; under ASan the request would stop the run, so
// it gets null too and the campaign goes on past it.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// The same under the thread sanitizer (the tsan preset builds the replays too).
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
