// libFuzzer target: any bytes given to RawHDRImporter, in each import
// format, end in a bitmap or a clean error with a message, with nothing
// leaked and no rule of the host broken.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/host.h"

namespace {

host::Host& FuzzHost() {
    static std::unique_ptr<host::Host> host = [] {
        host::HostConfig config;
        config.memoryBlockLimit = int64_t{64} << 20;  // large claims fail as out of memory
        auto h = std::make_unique<host::Host>(config);
        h->Load("pixelcore");
        h->Load("hdrcodec");
        return h;
    }();
    return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = FuzzHost();
    const host::Accounting before = h.Counts();
    {
        host::Value importer = h.New("RawHDRImporter");
        const host::Value bytes = host::Value::String(std::string(reinterpret_cast<const char*>(data), size), 0);
        for (const char* format : {"RGB", "RRGGBB", "RGBf"}) {
            host::Value bitmap = importer.Call("OpenFromString", {bytes, h.Enum("RawHDRImporter.ImportFormat", format)});
            const int64_t error = importer.Get("LastError").AsInteger();
            if (bitmap.IsNil() == (error == 0)) std::abort();  // a result exactly when there is no error
            if (bitmap.IsNil() && importer.Get("ErrorMessage").AsString().empty()) std::abort();
            if (!bitmap.IsNil() && bitmap.Get("ICCProfileData").AsString().size() != 588) std::abort();
        }
    }
    const host::Accounting after = h.Counts();
    if (after.liveObjects != before.liveObjects || after.liveStrings != before.liveStrings ||
        after.doubleReleases != before.doubleReleases || !h.Faults().empty())
        std::abort();
    return 0;
}
