// Fontconfig keeps its configuration and font sets until the process ends, so the leak
// checker of the sanitizer builds would count them (the memory is never freed on purpose,
// as Qt never tears fontconfig down). Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
