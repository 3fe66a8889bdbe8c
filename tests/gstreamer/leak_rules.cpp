// GStreamer's first scan of the plug-in folders (a fresh registry, as on a clean build)
// loads libraries whose initialisers keep a GLib block for the process's life.  Those
// blocks are suppressed by where they were made (a library initialiser), which takes full
// stacks to see; the element's own allocations are still checked.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
