// Defaults of the address sanitizer for every harness (ASAN_OPTIONS still overrides them).
//
// The sanitizer records the call stack of every allocation and release, to show them in a report
// of a use after free. In these runs that recording was most of the time of each input: keeping no
// such stacks gives two to five times the executions, and every bad access is still caught and
// reported with the stack where it happened. To see where a reported block was allocated and
// freed, run its input again with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=0";
}
