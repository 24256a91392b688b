// libFuzzer target: any bytes given to RawBMPImporter.OpenFromString and
// ReadHeader end in a bitmap or a clean error, with nothing leaked and no
// rule of the host broken.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = FuzzHost({"pixelcore", "bmpcodec"});
    const host::Accounting before = h.Counts();
    {
        host::Value importer = h.New("RawBMPImporter");
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        host::Value bitmap = importer.Call("OpenFromString", {host::Value::String(bytes, 0)});
        const int64_t error = importer.Get("LastError").AsInteger();
        if (bitmap.IsNil() == (error == 0)) std::abort();  // a result exactly when there is no error
        if (!bitmap.IsNil() && !bitmap.Get("IsValid").AsBoolean()) std::abort();
        importer.Call("ReadHeader", {host::Value::String(bytes, 0)});
    }
    if (!LeftAsFound(h, before)) std::abort();
    return 0;
}
