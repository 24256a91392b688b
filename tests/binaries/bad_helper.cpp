// A library that no user's machine has, for the bad plug-in to depend on.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int BadHelper() { return 1; }
#else
extern "C" __attribute__((visibility("default"))) int BadHelper() { return 1; }
#endif
