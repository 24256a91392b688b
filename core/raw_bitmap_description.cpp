// RawBitmapDescription: a header-only record that importers fill; the host
// reads its five properties straight from the record.
#include <cstddef>
#include <iterator>

#include "core/raw_bitmap_class.h"

namespace {

// The host reads each value straight from the record at its offset. No property exposes palette,
// and none of them has a setter.
const REALproperty kProperties[] = {
    {"Width", "Integer", REALconsoleSafe, REALstandardGetter, nullptr, offsetof(RawBitmapDescriptionData, width)},
    {"Height", "Integer", REALconsoleSafe, REALstandardGetter, nullptr, offsetof(RawBitmapDescriptionData, height)},
    {"HasAlphaChannel", "Boolean", REALconsoleSafe, REALstandardGetter, nullptr,
     offsetof(RawBitmapDescriptionData, hasAlpha)},
    {"Depth", "Integer", REALconsoleSafe, REALstandardGetter, nullptr, offsetof(RawBitmapDescriptionData, depth)},
    {"LossyFormat", "Boolean", REALconsoleSafe, REALstandardGetter, nullptr, offsetof(RawBitmapDescriptionData, lossy)},
};

}  // namespace

// The class has no initializer, destructor or methods, so the record starts as whatever the host
// provides until an importer writes it.
REALclassDefinition RawBitmapDescriptionClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmapDescription",
    .dataSize = sizeof(RawBitmapDescriptionData),
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
};
