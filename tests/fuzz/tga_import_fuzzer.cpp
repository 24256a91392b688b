// libFuzzer target: any bytes given to RawTgaImporter, as a String and as a
// stream, end in a bitmap or a clean error, with nothing leaked and no rule
// of the host broken; both sources succeed or fail together.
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
        h->Load("ifacedecl");
        h->Load("tgacodec");
        return h;
    }();
    return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = FuzzHost();
    const host::Accounting before = h.Counts();
    {
        host::Value importer = h.New("RawTgaImporter");
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        host::Value bitmap = importer.Call("OpenFromString", {host::Value::String(bytes, 0)});
        const int64_t error = importer.Get("LastError").AsInteger();
        if (bitmap.IsNil() == (error == 0)) std::abort();  // a result exactly when there is no error
        if (!bitmap.IsNil() && !bitmap.Get("IsValid").AsBoolean()) std::abort();
        host::Value streamed = importer.Call("OpenFromStream", {h.Make("ByteStream", host::Value::String(bytes, 0))});
        // Both sources succeed or fail together; the codes may differ, since
        // only a String's size tells that pixels cannot be there before the
        // bitmap is made (a stream then fails making it, or reading).
        if (streamed.IsNil() != bitmap.IsNil()) std::abort();
    }
    const host::Accounting after = h.Counts();
    if (after.liveObjects != before.liveObjects || after.liveStrings != before.liveStrings ||
        after.doubleReleases != before.doubleReleases || !h.Faults().empty())
        std::abort();
    return 0;
}
