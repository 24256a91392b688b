// libFuzzer target: any bytes given to RawTgaImporter, as a String and as a
// stream, end in a bitmap or a clean error, with nothing leaked and no rule
// of the host broken; both sources succeed or fail together.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = FuzzHost({"pixelcore", "ifacedecl", "tgacodec"});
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
    if (!LeftAsFound(h, before)) std::abort();
    return 0;
}
