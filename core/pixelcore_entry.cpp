// pixelcore's registration: superclasses before subclasses, in a fixed order.
#include "colors/color_classes.h"
#include "core/bitmap_io_interfaces.h"
#include "core/exceptions.h"
#include "core/fast_path_switches.h"
#include "core/fills/raw_bitmap_mask.h"
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"
#include "runtime/band_crew.h"
#include "runtime/task_class.h"

#include <string>
#include <vector>

namespace {

// Hosts from 2013.04 on know modules: the colour classes live in VantorelColors.
constexpr double kModuleHostVersion = 2013.04;

// A method list as the definition first held it, and a copy whose
// declarations name the colour classes without their module.
struct MethodList {
    const REALmethodDefinition* original = nullptr;
    std::vector<std::string> texts;
    std::vector<REALmethodDefinition> plain;
};

const REALmethodDefinition* ListFor(MethodList& list, const REALmethodDefinition* current, size_t count,
                                    bool qualified) {
    if (list.original == nullptr) list.original = current;
    if (qualified || count == 0) return list.original;
    static const std::string kPrefix = "VantorelColors.";
    list.texts.clear();
    for (size_t i = 0; i < count; ++i) {
        std::string text = list.original[i].declaration;
        for (size_t at; (at = text.find(kPrefix)) != std::string::npos;) text.erase(at, kPrefix.size());
        list.texts.push_back(std::move(text));
    }
    list.plain.assign(list.original, list.original + count);
    for (size_t i = 0; i < count; ++i) list.plain[i].declaration = list.texts[i].c_str();
    return list.plain.data();
}

// Declarations name RGBColor and CMYKColor as the host knows them: in their
// module from 2013.04 on, by their plain names on older hosts, where the
// classes are registered at the top level.
void NameColorClassesFor(bool inModule) {
    static MethodList lists[6];
    REALclassDefinition* classes[] = {&RawBitmapClass, &RGBColorClass, &CMYKColorClass};
    for (size_t i = 0; i < 3; ++i) {
        REALclassDefinition* def = classes[i];
        def->methods = ListFor(lists[2 * i], def->methods, def->methodCount, inModule);
        def->sharedMethods = ListFor(lists[2 * i + 1], def->sharedMethods, def->sharedMethodCount, inModule);
    }
}

}  // namespace

void PluginEntry() {
    InitializePixelcoreHost();
    ReadFastPathSwitches();
    ReadBandSwitches();
    NameColorClassesFor(gHostVersion >= kModuleHostVersion);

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
