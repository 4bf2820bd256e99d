#include "shell/main.h"

// Under LeakSanitizer: fontconfig and the D-Bus library that SDL loads keep
// allocations for the life of the process; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) { return EngineMain(argc, argv); }
