// A deliverable gone wrong, for the export check to refuse: a second
// exported routine, and the C++ runtime as a DLL of its own.
#include <string>

extern "C" __declspec(dllexport) void REALPluginMain(void* (*)(const char*)) {}
extern "C" __declspec(dllexport) int SecondExport() { return static_cast<int>(std::to_string(42).size()); }
