// pixelcore's registration: superclasses before subclasses, in a fixed order.
#include "colors/color_classes.h"
#include "core/bitmap_io_interfaces.h"
#include "core/exceptions.h"
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_mask.h"
#include "runtime/task_class.h"

namespace {

// Hosts from 2013.04 on know modules: the colour classes live in VantorelColors.
constexpr double kModuleHostVersion = 2013.04;

}  // namespace

void PluginEntry() {
    InitializePixelcoreHost();

    REALRegisterClass(SetClassConsoleSafe(&RawBitmapDescriptionClass));
    REALRegisterClass(SetClassConsoleSafe(&RawBitmapClass));
    REALRegisterClass(SetClassConsoleSafe(&RawBitmapMaskClass));
    REALRegisterClass(SetClassConsoleSafe(&RawBitmapExceptionClass));

    gRGBRef = nullptr;
    gCMYKRef = nullptr;
    if (gHostVersion >= kModuleHostVersion) {
        REALRegisterModule(&VantorelColorsModule);
    } else {
        REALRegisterClass(&GenericColorClass);
        REALRegisterClass(&RGBColorClass);
        REALRegisterClass(&CMYKColorClass);
    }

    REALRegisterInterface(&IRawBitmapWriterInterface);
    REALRegisterInterface(&IRawBitmapWriterV2Interface);
    REALRegisterInterface(&IRawBitmapReaderInterface);
    REALRegisterInterface(&IRawBitmapReaderV2Interface);

    REALRegisterModule(&VantorelRuntimeModule);

    gRawBitmapExceptionRef = REALGetClassRef("RawBitmapException");
}
