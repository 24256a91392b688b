// pixelcore's registration: superclasses before subclasses, in a fixed order.
#include "core/bitmap_io_interfaces.h"
#include "core/exceptions.h"
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"

void PluginEntry() {
    InitializePixelcoreHost();

    REALRegisterClass(SetClassConsoleSafe(&RawBitmapDescriptionClass));
    REALRegisterClass(SetClassConsoleSafe(&RawBitmapClass));
    REALRegisterClass(SetClassConsoleSafe(&RawBitmapExceptionClass));

    REALRegisterInterface(&IRawBitmapWriterInterface);
    REALRegisterInterface(&IRawBitmapWriterV2Interface);
    REALRegisterInterface(&IRawBitmapReaderInterface);
    REALRegisterInterface(&IRawBitmapReaderV2Interface);

    gRawBitmapExceptionRef = REALGetClassRef("RawBitmapException");
}
