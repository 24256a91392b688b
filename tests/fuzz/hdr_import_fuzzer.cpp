// libFuzzer target: any bytes given to RawHDRImporter, in each import
// format, end in a bitmap or a clean error with a message, with nothing
// leaked and no rule of the host broken.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = FuzzHost({"pixelcore", "hdrcodec"});
    const host::Accounting before = h.Counts();
    {
        host::Value importer = h.New("RawHDRImporter");
        const host::Value bytes = host::Value::String(std::string(reinterpret_cast<const char*>(data), size), 0);
        for (const char* format : {"RGB", "RRGGBB", "RGBf"}) {
            host::Value bitmap =
                importer.Call("OpenFromString", {bytes, h.Enum("RawHDRImporter.ImportFormat", format)});
            const int64_t error = importer.Get("LastError").AsInteger();
            if (bitmap.IsNil() == (error == 0)) std::abort();  // a result exactly when there is no error
            if (bitmap.IsNil() && importer.Get("ErrorMessage").AsString().empty()) std::abort();
            if (!bitmap.IsNil() && bitmap.Get("ICCProfileData").AsString().size() != 588) std::abort();
        }
    }
    if (!LeftAsFound(h, before)) std::abort();
    return 0;
}
