// Loads each deliverable DLL named on the command line, as a host would, and
// calls REALPluginMain with a resolver that answers null to every service
// name: the deliverable must ask for its services and stop cleanly. Prints
// the names each one asked for; exits non-zero when a DLL cannot be loaded
// or has no entry.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> gAsked;

void* Resolver(const char* name) {
    if (name != nullptr) gAsked.insert(name);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        if (module == nullptr) {
            std::printf("%s: cannot be loaded (error %lu)\n", argv[i], GetLastError());
            ++failures;
            continue;
        }
        using Entry = void (*)(void* (*)(const char*));
        auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "REALPluginMain")));
        if (entry == nullptr) {
            std::printf("%s: no REALPluginMain\n", argv[i]);
            ++failures;
            continue;
        }
        gAsked.clear();
        entry(Resolver);
        std::printf("%s: stopped cleanly after asking for %zu services:", argv[i], gAsked.size());
        for (const std::string& name : gAsked) std::printf(" %s", name.c_str());
        std::printf("\n");
        FreeLibrary(module);
    }
    return failures == 0 ? 0 : 1;
}
