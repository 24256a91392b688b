/*
 * Declares four host interfaces, a reader and a writer each in a V1 and a V2 form, as tables of
 * script method signatures whose function pointers are all null, since the implementing classes
 * supply the code. The reader V2 table adds media types, file extensions, type identifier queries
 * and header reading from a file or a string. The writer V2 table adds the same queries without
 * header reading. The definitions are exported so that the classes of the codec deliverables can
 * name them.
 */
#include "core/bitmap_io_interfaces.h"

#include <iterator>

namespace {

// The console-safe flag given to every interface method.
constexpr uint32_t kSafe = REALconsoleSafe;

// The V2 interfaces repeat the V1 methods first; they are separate interfaces.
const REALmethodDefinition kWriterMethods[] = {
    {nullptr, nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {nullptr, nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {nullptr, nullptr, "GetLastErrorCode() as Integer", kSafe},
};

// The V2 writer table has the three V1 methods plus five queries: media types, extensions and
// three type identifier strings.
const REALmethodDefinition kWriterV2Methods[] = {
    {nullptr, nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {nullptr, nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {nullptr, nullptr, "GetLastErrorCode() as Integer", kSafe},
    {nullptr, nullptr, "InternetMediaTypes() as String()", kSafe},
    {nullptr, nullptr, "FileExtensions() as String()", kSafe},
    {nullptr, nullptr, "UTI() as String", kSafe},
    {nullptr, nullptr, "UTIDescription() as String", kSafe},
    {nullptr, nullptr, "UTIConformsTo() as String", kSafe},
};

// Readers return a RawBitmap, opened from a file or from string data, and report failures through
// GetLastErrorCode.
const REALmethodDefinition kReaderMethods[] = {
    {nullptr, nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {nullptr, nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {nullptr, nullptr, "GetLastErrorCode() as Integer", kSafe},
};

// The V2 reader table has the three V1 methods plus seven more, among them two ReadHeader
// overloads that answer a RawBitmapDescription from a file or from a string.
const REALmethodDefinition kReaderV2Methods[] = {
    {nullptr, nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {nullptr, nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {nullptr, nullptr, "GetLastErrorCode() as Integer", kSafe},
    {nullptr, nullptr, "InternetMediaTypes() as String()", kSafe},
    {nullptr, nullptr, "FileExtensions() as String()", kSafe},
    {nullptr, nullptr, "ReadHeader(f as FolderItem) as RawBitmapDescription", kSafe},
    {nullptr, nullptr, "ReadHeader(data as String) as RawBitmapDescription", kSafe},
    {nullptr, nullptr, "UTI() as String", kSafe},
    {nullptr, nullptr, "UTIDescription() as String", kSafe},
    {nullptr, nullptr, "UTIConformsTo() as String", kSafe},
};

}  // namespace

// Each interface takes its method count from std::size of its table, so the count follows any
// method added to it.
REALinterfaceDefinition IRawBitmapWriterInterface = {kREALPluginInterfaceVersion, "IRawBitmapWriter", kWriterMethods,
                                                     std::size(kWriterMethods), 0};
REALinterfaceDefinition IRawBitmapWriterV2Interface = {kREALPluginInterfaceVersion, "IRawBitmapWriterV2",
                                                       kWriterV2Methods, std::size(kWriterV2Methods), 0};
REALinterfaceDefinition IRawBitmapReaderInterface = {kREALPluginInterfaceVersion, "IRawBitmapReader", kReaderMethods,
                                                     std::size(kReaderMethods), 0};
REALinterfaceDefinition IRawBitmapReaderV2Interface = {kREALPluginInterfaceVersion, "IRawBitmapReaderV2",
                                                       kReaderV2Methods, std::size(kReaderV2Methods), 0};
