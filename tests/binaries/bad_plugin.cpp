// A deliverable gone wrong, for the binary checks to refuse: a second
// exported C routine, an exported C++ routine, and a library of its own
// beside the system's (the helper, and with mingw-w64 the C++ runtime as a
// DLL).
#include <string>

#if defined(_WIN32)
#define BAD_EXPORT __declspec(dllexport)
#define BAD_IMPORT __declspec(dllimport)
#else
#define BAD_EXPORT __attribute__((visibility("default")))
#define BAD_IMPORT
#endif

extern "C" BAD_IMPORT int BadHelper();

extern "C" BAD_EXPORT void REALPluginMain(void* (*)(const char*)) {}
extern "C" BAD_EXPORT int SecondExport() { return static_cast<int>(std::to_string(42).size()) + BadHelper(); }
BAD_EXPORT int CppExport(int value) { return value + 1; }
