#include "shell/main.h"

// Under LeakSanitizer: fontconfig and the D-Bus library that SDL loads keep
// allocations for the life of the process; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
// Quietly: the table of suppressions used would otherwise end on stderr
// every run that loaded fonts, where a clean run prints nothing.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) { return EngineMain(argc, argv); }
