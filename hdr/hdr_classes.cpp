// The host classes RawHDRImporter and RawHDRExporter: entry points that never
// raise, their properties, enums, declarations and registration.
#include <cstddef>
#include <iterator>

#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/replacement_file.h"
#include "hdr/hdr_codec.h"

namespace {

constexpr uint32_t kSafe = REALconsoleSafe;
constexpr float kDefaultGamma = 1.8f;

REALclassDefinition HDRImporterClass{};
REALclassDefinition HDRExporterClass{};

HDRImporterData* ImporterRecord(REALobject self) {
    return static_cast<HDRImporterData*>(REALGetClassData(self, &HDRImporterClass));
}
HDRExporterData* ExporterRecord(REALobject self) {
    return static_cast<HDRExporterData*>(REALGetClassData(self, &HDRExporterClass));
}

void HDRImporter_Initialize(REALobject self) { *ImporterRecord(self) = HDRImporterData{kDefaultGamma, {}, kImportRGB}; }
void HDRImporter_Destroy(REALobject self) { ClearCodecMessage(&ImporterRecord(self)->error); }
void HDRExporter_Initialize(REALobject self) { *ExporterRecord(self) = HDRExporterData{kDefaultGamma, {}}; }
void HDRExporter_Destroy(REALobject self) { ClearCodecMessage(&ExporterRecord(self)->error); }

// ---- importer --------------------------------------------------------------------------

REALobject HDRImporter_OpenFromFileFormat(REALobject self, REALobject f, RBInteger format) {
    HDRImporterData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    if (f == nullptr) {
        SetCodecError(&state->error, kInvalidParameter, "f was nil");
        return nullptr;
    }
    std::FILE* file = FolderItem_Open(f, false);
    if (file == nullptr) {
        SetCodecError(&state->error, kCouldNotOpenFile, "Could not open file");
        return nullptr;
    }
    FileSource source(file);
    REALobject bitmap = HDRImporter_Import(source, format, state);
    std::fclose(file);
    return bitmap;
}

// LastError and ErrorMessage stay as they were until this import fails or succeeds.
REALobject HDRImporter_OpenFromStringFormat(REALobject self, REALstring data, RBInteger format) {
    HDRImporterData* state = ImporterRecord(self);
    size_t length = 0;
    const char* bytes = data != nullptr ? REALGetStringContents(data, &length) : nullptr;
    if (bytes == nullptr || length == 0) {
        SetCodecError(&state->error, kInvalidParameter, "data parameter was empty");
        return nullptr;
    }
    REALLockString(data);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes), length);
    REALobject bitmap = HDRImporter_Import(source, format, state);
    REALUnlockString(data);
    return bitmap;
}

REALobject HDRImporter_OpenFromFile(REALobject self, REALobject f) {
    return HDRImporter_OpenFromFileFormat(self, f, ImporterRecord(self)->DefaultImportFormat);
}
REALobject HDRImporter_OpenFromString(REALobject self, REALstring data) {
    return HDRImporter_OpenFromStringFormat(self, data, ImporterRecord(self)->DefaultImportFormat);
}

RBInteger HDRImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->error.LastError; }
RBInteger HDRImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->error.LastError; }

// ---- exporter --------------------------------------------------------------------------

void HDRExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    HDRExporterData* state = ExporterRecord(self);
    ClearCodecMessage(&state->error);
    if (image == nullptr || f == nullptr) return SetCodecError(&state->error, kInvalidParameter, "FolderItem or image is nil");
    if (!HDRExporter_Check(image, state)) return;
    // The existing file is replaced only by a complete new one.
    ReplacementFile destination;
    std::FILE* file = destination.Open(f);
    if (file == nullptr) return SetCodecError(&state->error, kCouldNotCreateFile, "Could not create file");
    FileSink sink(file);
    if (!HDRExporter_Write(image, sink, state)) return;
    if (!destination.Commit()) return SetCodecError(&state->error, kCouldNotWrite, "Write error");
    state->error.LastError = kNoError;  // success clears an earlier failure
}

REALstring HDRExporter_SaveToString(REALobject self, REALobject image) {
    HDRExporterData* state = ExporterRecord(self);
    ClearCodecMessage(&state->error);
    if (image == nullptr) {
        SetCodecError(&state->error, kInvalidParameter, "Image is nil");
        return nullptr;
    }
    if (!HDRExporter_Check(image, state)) return nullptr;
    const RawBitmapData* b = GetRawBitmapData(image);
    MemorySink sink(size_t(b->Width) * size_t(b->Height) * 4 + 20000, size_t{1} << 20);
    if (!sink.Allocated()) {
        SetCodecError(&state->error, kOutOfMemory, "Not enough memory for the image");
        return nullptr;
    }
    if (!HDRExporter_Write(image, sink, state)) return nullptr;
    state->error.LastError = kNoError;
    return REALBuildStringWithEncoding(sink.Data(), sink.Size(), kREALEncodingNone);
}

RBInteger HDRExporter_GetLastErrorCode(REALobject self) { return ExporterRecord(self)->error.LastError; }
RBInteger HDRExporter_LastError(REALobject self, intptr_t) { return ExporterRecord(self)->error.LastError; }

// ---- declarations ---------------------------------------------------------------------------

const REALproperty kImporterProperties[] = {
    {"Gamma", "Single", kSafe, REALstandardGetter, REALstandardSetter, offsetof(HDRImporterData, Gamma)},
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(HDRImporterData, error.ErrorMessage)},
    {"DefaultImportFormat", "RawHDRImporter.ImportFormat", kSafe, REALstandardGetter, REALstandardSetter,
     offsetof(HDRImporterData, DefaultImportFormat)},
    {"LastError", "RawHDRImporter.ErrorValues", kSafe, AsProc(HDRImporter_LastError), nullptr, 0},
};

const REALproperty kExporterProperties[] = {
    {"Gamma", "Single", kSafe, REALstandardGetter, REALstandardSetter, offsetof(HDRExporterData, Gamma)},
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(HDRExporterData, error.ErrorMessage)},
    {"LastError", "RawHDRExporter.ErrorValues", kSafe, AsProc(HDRExporter_LastError), nullptr, 0},
};

const REALmethodDefinition kImporterMethods[] = {
    {AsProc(HDRImporter_OpenFromFileFormat), nullptr,
     "OpenFromFile(f as FolderItem, format as RawHDRImporter.ImportFormat) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromStringFormat), nullptr,
     "OpenFromString(data as String, format as RawHDRImporter.ImportFormat) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromFile), nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromString), nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {AsProc(HDRImporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

const REALmethodDefinition kExporterMethods[] = {
    {AsProc(HDRExporter_SaveToFile), nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {AsProc(HDRExporter_SaveToString), nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {AsProc(HDRExporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

const char* const kImporterErrors[] = {"NO_ERROR = 0", "INVALID_PARAMETER = -2", "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_OPEN_FILE = -11", "OUT_OF_MEMORY_ERROR = -23"};
const char* const kImportFormats[] = {"RGB = 0", "RRGGBB = 1", "RGBf = 2"};
// The exporter also reports OUT_OF_MEMORY_ERROR when its buffers cannot be had.
const char* const kExporterErrors[] = {"NO_ERROR = 0",
                                       "INVALID_PARAMETER = -2",
                                       "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_CREATE_FILE = -10",
                                       "INVALID_COLOR_SPACE = -20",
                                       "OUT_OF_MEMORY_ERROR = -23",
                                       "COULD_NOT_WRITE = -30",
                                       "UNKNOWN_RAWBITMAP_FORMAT = -55"};

const REALenumDefinition kImporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kImporterErrors, std::size(kImporterErrors)},
    {"ImportFormat", "Integer", kSafe, kImportFormats, std::size(kImportFormats)},
};
const REALenumDefinition kExporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kExporterErrors, std::size(kExporterErrors)},
};
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

void PluginEntry() {
    if (!HostAcceptsCodecs()) return;
    HDRImporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawHDRImporter",
        .dataSize = sizeof(HDRImporterData),
        .initializer = HDRImporter_Initialize,
        .destructor = HDRImporter_Destroy,
        .properties = kImporterProperties,
        .propertyCount = std::size(kImporterProperties),
        .methods = kImporterMethods,
        .methodCount = std::size(kImporterMethods),
        .enums = kImporterEnums,
        .enumCount = std::size(kImporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapReader",
    };
    HDRExporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawHDRExporter",
        .dataSize = sizeof(HDRExporterData),
        .initializer = HDRExporter_Initialize,
        .destructor = HDRExporter_Destroy,
        .properties = kExporterProperties,
        .propertyCount = std::size(kExporterProperties),
        .methods = kExporterMethods,
        .methodCount = std::size(kExporterMethods),
        .enums = kExporterEnums,
        .enumCount = std::size(kExporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapWriter",
    };
    RegisterCodecClasses(&HDRImporterClass, &HDRExporterClass);
}
