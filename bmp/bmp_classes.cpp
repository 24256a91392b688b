// The host classes RawBMPImporter and RawBMPExporter: entry points that never
// raise, their properties, metadata and declarations, and registration.
#include <cstddef>
#include <iterator>

#include "bmp/bmp_codec.h"
#include "codecsupport/rawbitmap_client.h"
#include "codecsupport/replacement_file.h"

namespace {

constexpr uint32_t kSafe = REALconsoleSafe;

REALclassDefinition BMPImporterClass{};
REALclassDefinition BMPExporterClass{};

BMPCodecData* ImporterRecord(REALobject self) {
    return static_cast<BMPCodecData*>(REALGetClassData(self, &BMPImporterClass));
}
BMPCodecData* ExporterRecord(REALobject self) {
    return static_cast<BMPCodecData*>(REALGetClassData(self, &BMPExporterClass));
}

void Clear(BMPCodecData* record) { *record = BMPCodecData{}; }
void Release(BMPCodecData* record) {
    ClearCodecMessage(&record->error);
    StoreProgressHandler(&record->ProgressHandler, nullptr);
}

void BMPImporter_Initialize(REALobject self) { Clear(ImporterRecord(self)); }
void BMPImporter_Destroy(REALobject self) { Release(ImporterRecord(self)); }
void BMPExporter_Initialize(REALobject self) { Clear(ExporterRecord(self)); }
void BMPExporter_Destroy(REALobject self) { Release(ExporterRecord(self)); }

// Runs `read` over the bytes of a String, held for the duration.
template <typename Read>
REALobject WithStringBytes(REALstring data, BMPCodecData* state, Read read) {
    size_t length = 0;
    const char* bytes = data != nullptr ? REALGetStringContents(data, &length) : nullptr;
    if (bytes == nullptr || length == 0) {
        SetCodecError(&state->error, kInvalidParameter);
        return nullptr;
    }
    REALLockString(data);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes), length);
    REALobject result = read(source);
    REALUnlockString(data);
    return result;
}

template <typename Read>
REALobject WithFile(REALobject f, BMPCodecData* state, Read read) {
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
    REALobject result = read(source);
    std::fclose(file);
    return result;
}

// ---- importer --------------------------------------------------------------------------

REALobject BMPImporter_OpenFromFile(REALobject self, REALobject f) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    state->Aborted = 0;
    return WithFile(f, state, [&](ByteSource& source) { return BMPImporter_Open(source, state); });
}

REALobject BMPImporter_OpenFromString(REALobject self, REALstring data) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    state->Aborted = 0;
    return WithStringBytes(data, state, [&](ByteSource& source) { return BMPImporter_Open(source, state); });
}

REALobject BMPImporter_ReadHeaderFile(REALobject self, REALobject f) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    return WithFile(f, state, [&](ByteSource& source) { return BMPImporter_ReadHeader(source, state); });
}

REALobject BMPImporter_ReadHeaderString(REALobject self, REALstring data) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    return WithStringBytes(data, state, [&](ByteSource& source) { return BMPImporter_ReadHeader(source, state); });
}

RBInteger BMPImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->error.LastError; }
RBInteger BMPImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->error.LastError; }
REALobject BMPImporter_ProgressHandler(REALobject self, intptr_t) {
    REALobject handler = ImporterRecord(self)->ProgressHandler;
    if (handler != nullptr) REALLockObject(handler);
    return handler;
}
void BMPImporter_SetProgressHandler(REALobject self, intptr_t, REALobject handler) {
    StoreProgressHandler(&ImporterRecord(self)->ProgressHandler, handler);
}

// ---- exporter --------------------------------------------------------------------------

void ResetExporter(BMPCodecData* state) {
    state->Aborted = 0;
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
}

void BMPExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    BMPCodecData* state = ExporterRecord(self);
    ResetExporter(state);
    if (image == nullptr || f == nullptr) return SetCodecError(&state->error, kInvalidParameter, "FolderItem or image is nil");
    if (!BMPExporter_PreChecks(image, state)) return;
    // The existing file is replaced only by a complete new one.
    ReplacementFile destination;
    std::FILE* file = destination.Open(f);
    if (file == nullptr) return SetCodecError(&state->error, kCouldNotCreateFile, "Could not create file");
    FileSink sink(file);
    // A failed or cancelled export leaves the old file; the temporary one goes with `destination`.
    if (!BMPExporter_Write(image, sink, state) || state->Aborted) return;
    if (!destination.Commit()) SetCodecError(&state->error, kCouldNotWrite, "Could not write");
}

REALstring BMPExporter_SaveToString(REALobject self, REALobject image) {
    BMPCodecData* state = ExporterRecord(self);
    ResetExporter(state);
    if (image == nullptr) {
        SetCodecError(&state->error, kInvalidParameter, "Image is nil");
        return nullptr;
    }
    if (!BMPExporter_PreChecks(image, state)) return nullptr;
    // Room for the whole file at once (its size is known: the checks bound it below 4 GB).
    const RawBitmapData* b = GetRawBitmapData(image);
    const size_t rowBytes = (size_t(b->Width) * (b->HasAlphaChannel ? 4 : 3) + 3) / 4 * 4;
    MemorySink sink(54 + rowBytes * size_t(b->Height), 51200);
    if (!sink.Allocated()) {
        SetCodecError(&state->error, kOutOfMemory);
        return nullptr;
    }
    if (!BMPExporter_Write(image, sink, state)) return nullptr;
    return REALBuildStringWithEncoding(sink.Data(), sink.Size(), kREALEncodingNone);
}

RBInteger BMPExporter_GetLastErrorCode(REALobject self) { return ExporterRecord(self)->error.LastError; }
RBInteger BMPExporter_LastError(REALobject self, intptr_t) { return ExporterRecord(self)->error.LastError; }
REALobject BMPExporter_ProgressHandler(REALobject self, intptr_t) {
    REALobject handler = ExporterRecord(self)->ProgressHandler;
    if (handler != nullptr) REALLockObject(handler);
    return handler;
}
void BMPExporter_SetProgressHandler(REALobject self, intptr_t, REALobject handler) {
    StoreProgressHandler(&ExporterRecord(self)->ProgressHandler, handler);
}

// ---- metadata, shared by both classes -----------------------------------------------------

REALarray BMP_InternetMediaTypes(REALobject) { return MakeStringArray({"image/bmp", "image/x-bmp"}); }
REALarray BMP_FileExtensions(REALobject) { return MakeStringArray({".bmp", ".dib"}); }
REALstring BMP_UTI(REALobject) { return MakeText("com.microsoft.bmp"); }
REALstring BMP_UTIDescription(REALobject) { return MakeText("Windows bitmap"); }
REALstring BMP_UTIConformsTo(REALobject) { return MakeText("public.image"); }

// ---- declarations ---------------------------------------------------------------------------

const REALproperty kImporterProperties[] = {
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, error.ErrorMessage)},
    {"LastError", "RawBMPImporter.ErrorValues", kSafe, AsProc(BMPImporter_LastError), nullptr, 0},
    {"ProgressHandler", "RawBitmap.ProgressDelegate", kSafe, AsProc(BMPImporter_ProgressHandler),
     AsProc(BMPImporter_SetProgressHandler), 0},
    {"Aborted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, Aborted)},
};

const REALproperty kExporterProperties[] = {
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, error.ErrorMessage)},
    {"LastError", "RawBMPExporter.ErrorValues", kSafe, AsProc(BMPExporter_LastError), nullptr, 0},
    {"ProgressHandler", "RawBitmap.ProgressDelegate", kSafe, AsProc(BMPExporter_ProgressHandler),
     AsProc(BMPExporter_SetProgressHandler), 0},
    {"Aborted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, Aborted)},
};

const REALmethodDefinition kImporterMethods[] = {
    {AsProc(BMPImporter_OpenFromFile), nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(BMPImporter_OpenFromString), nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {AsProc(BMPImporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
    {AsProc(BMP_InternetMediaTypes), nullptr, "InternetMediaTypes() as String()", kSafe},
    {AsProc(BMP_FileExtensions), nullptr, "FileExtensions() as String()", kSafe},
    {AsProc(BMPImporter_ReadHeaderFile), nullptr, "ReadHeader(f as FolderItem) as RawBitmapDescription", kSafe},
    {AsProc(BMPImporter_ReadHeaderString), nullptr, "ReadHeader(data as String) as RawBitmapDescription", kSafe},
    {AsProc(BMP_UTI), nullptr, "UTI() as String", kSafe},
    {AsProc(BMP_UTIDescription), nullptr, "UTIDescription() as String", kSafe},
    {AsProc(BMP_UTIConformsTo), nullptr, "UTIConformsTo() as String", kSafe},
};

const REALmethodDefinition kExporterMethods[] = {
    {AsProc(BMPExporter_SaveToFile), nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {AsProc(BMPExporter_SaveToString), nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {AsProc(BMPExporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
    {AsProc(BMP_InternetMediaTypes), nullptr, "InternetMediaTypes() as String()", kSafe},
    {AsProc(BMP_FileExtensions), nullptr, "FileExtensions() as String()", kSafe},
    {AsProc(BMP_UTI), nullptr, "UTI() as String", kSafe},
    {AsProc(BMP_UTIDescription), nullptr, "UTIDescription() as String", kSafe},
    {AsProc(BMP_UTIConformsTo), nullptr, "UTIConformsTo() as String", kSafe},
};

// The importer reports OUT_OF_MEMORY_ERROR when a bitmap cannot be allocated.
const char* const kImporterErrors[] = {"NO_ERROR = 0", "INVALID_PARAMETER = -2", "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_OPEN_FILE = -11", "OUT_OF_MEMORY_ERROR = -23"};
const char* const kExporterErrors[] = {"NO_ERROR = 0",
                                       "INVALID_PARAMETER = -2",
                                       "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_CREATE_FILE = -10",
                                       "INVALID_COLOR_SPACE = -20",
                                       "COULD_NOT_WRITE = -30",
                                       "UNKNOWN_RAWBITMAP_FORMAT = -55",
                                       "COULD_NOT_CONVERT_RAWBITMAP_FORMAT = -106"};

const REALenumDefinition kImporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kImporterErrors, std::size(kImporterErrors)},
};
const REALenumDefinition kExporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kExporterErrors, std::size(kExporterErrors)},
};
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

void PluginEntry() {
    if (!HostAcceptsCodecs()) return;
    BMPImporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawBMPImporter",
        .dataSize = sizeof(BMPCodecData),
        .initializer = BMPImporter_Initialize,
        .destructor = BMPImporter_Destroy,
        .properties = kImporterProperties,
        .propertyCount = std::size(kImporterProperties),
        .methods = kImporterMethods,
        .methodCount = std::size(kImporterMethods),
        .enums = kImporterEnums,
        .enumCount = std::size(kImporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapReader, IRawBitmapReaderV2",
    };
    BMPExporterClass = REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = "RawBMPExporter",
        .dataSize = sizeof(BMPCodecData),
        .initializer = BMPExporter_Initialize,
        .destructor = BMPExporter_Destroy,
        .properties = kExporterProperties,
        .propertyCount = std::size(kExporterProperties),
        .methods = kExporterMethods,
        .methodCount = std::size(kExporterMethods),
        .enums = kExporterEnums,
        .enumCount = std::size(kExporterEnums),
        .constants = kConstants,
        .constantCount = std::size(kConstants),
        .interfaces = "IRawBitmapWriter, IRawBitmapWriterV2",
    };
    RegisterCodecClasses(&BMPImporterClass, &BMPExporterClass);
}
