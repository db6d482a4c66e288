// Huge requests must come back as null so that the "Out of memory" paths of
// the file and numeric utilities can be seen, also under the address
// sanitizer.  One definition for the whole base test program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
