// The host classes RawBMPImporter and RawBMPExporter: entry points that never
// raise, their properties, metadata and declarations, and registration.
#include <cstddef>
#include <iterator>

#include "bmp/bmp_codec.h"
#include "codecsupport/codec_class.h"
#include "codecsupport/codec_front_end.h"
#include "runtime/band_threads_member.h"

namespace {

// The flag given to every property, method, enum and constant declared below.
constexpr uint32_t kSafe = REALconsoleSafe;

// These are filled in by PluginEntry. The record accessors pass their addresses to the host to
// find an instance's BMPCodecData.
REALclassDefinition BMPImporterClass{};
REALclassDefinition BMPExporterClass{};

// Returns the per-instance record, which the host sizes as sizeof(BMPCodecData) when CodecClass
// registers the class.
BMPCodecData* ImporterRecord(REALobject self) {
    return static_cast<BMPCodecData*>(REALGetClassData(self, &BMPImporterClass));
}
BMPCodecData* ExporterRecord(REALobject self) {
    return static_cast<BMPCodecData*>(REALGetClassData(self, &BMPExporterClass));
}

// Value-initialises the record: no error, no handler, Aborted false.
void Clear(BMPCodecData* record) { *record = BMPCodecData{}; }
// Drops the error message and the kept progress handler by storing null in its place.
void Release(BMPCodecData* record) {
    ClearCodecMessage(&record->error);
    StoreProgressHandler(&record->ProgressHandler, nullptr);
}

void BMPImporter_Initialize(REALobject self) { Clear(ImporterRecord(self)); }
void BMPImporter_Destroy(REALobject self) { Release(ImporterRecord(self)); }
void BMPExporter_Initialize(REALobject self) { Clear(ExporterRecord(self)); }
void BMPExporter_Destroy(REALobject self) { Release(ExporterRecord(self)); }

// The importer's front-end failures, with its codes and messages.
auto ImportFailure(BMPCodecData* state) {
    // Returns a callback that keeps `state` and turns each front-end failure kind into a code and
    // message on that record.
    return [state](FrontEndFailure failure) {
        switch (failure) {
            case FrontEndFailure::kNoFolderItem: return SetCodecError(&state->error, kInvalidParameter, "f was nil");
            case FrontEndFailure::kCannotOpen:
                return SetCodecError(&state->error, kCouldNotOpenFile, "Could not open file");
            default: return SetCodecError(&state->error, kInvalidParameter);  // a nil or empty String: no message
        }
    };
}

auto ExportFailure(BMPCodecData* state) {
    // Any failure other than a failed create or a lack of memory is reported as COULD_NOT_WRITE.
    return [state](FrontEndFailure failure) {
        switch (failure) {
            case FrontEndFailure::kCannotCreate:
                return SetCodecError(&state->error, kCouldNotCreateFile, "Could not create file");
            case FrontEndFailure::kNoMemory: return SetCodecError(&state->error, kOutOfMemory);
            default: return SetCodecError(&state->error, kCouldNotWrite, "Could not write");
        }
    };
}

// ---- importer --------------------------------------------------------------------------

REALobject BMPImporter_OpenFromFile(REALobject self, REALobject f) {
    BMPCodecData* state = ImporterRecord(self);
    // Both the code and the message are reset, so after this call LastError reports only this
    // call. Aborted is reset so a cancel from an earlier import does not carry over.
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    state->Aborted = 0;
    // ReadFromFile hands its ByteSource to the lambda. Front-end failures go through
    // ImportFailure, and decoding failures are set by BMPImporter_Open; either way the result is
    // nil.
    return ReadFromFile(f, ImportFailure(state), [&](ByteSource& source) { return BMPImporter_Open(source, state); });
}

REALobject BMPImporter_OpenFromString(REALobject self, REALstring data) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    state->Aborted = 0;
    return ReadFromString(data, ImportFailure(state),
                          [&](ByteSource& source) { return BMPImporter_Open(source, state); });
}

// Reads only the headers, so Aborted and the progress handler are left as they are.
REALobject BMPImporter_ReadHeaderFile(REALobject self, REALobject f) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    return ReadFromFile(f, ImportFailure(state),
                        [&](ByteSource& source) { return BMPImporter_ReadHeader(source, state); });
}

REALobject BMPImporter_ReadHeaderString(REALobject self, REALstring data) {
    BMPCodecData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    return ReadFromString(data, ImportFailure(state),
                          [&](ByteSource& source) { return BMPImporter_ReadHeader(source, state); });
}

RBInteger BMPImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->error.LastError; }
// Has the getter form the LastError property takes, with an extra parameter it ignores;
// GetLastErrorCode returns the same value.
RBInteger BMPImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->error.LastError; }

// ---- exporter --------------------------------------------------------------------------

void ResetExporter(BMPCodecData* state) {
    // Clears the cancel flag, the code and the message before each save.
    state->Aborted = 0;
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
}

void BMPExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    BMPCodecData* state = ExporterRecord(self);
    ResetExporter(state);
    // A nil image or file fails with INVALID_PARAMETER before PreChecks, and nothing is touched.
    if (image == nullptr || f == nullptr)
        return SetCodecError(&state->error, kInvalidParameter, "FolderItem or image is nil");
    // PreChecks sets its own error, so this returns without adding one.
    if (!BMPExporter_PreChecks(image, state)) return;
    // A failed or cancelled export leaves the old file.
    WriteToFile(f, ExportFailure(state),
                [&](ByteSink& sink) { return BMPExporter_Write(image, sink, state) && !state->Aborted; });
}

// Returns nil on any failure, with LastError and ErrorMessage set.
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
    // Each BMP row is padded to a multiple of 4 bytes: width 5 as RGB gives (15 + 3) / 4 * 4 = 16,
    // and width 4096 as RGBA gives 16384.
    const size_t rowBytes = (size_t(b->Width) * (b->HasAlphaChannel ? 4 : 3) + 3) / 4 * 4;
    // 54 bytes is the 14-byte file header plus the 40-byte information header. A 4096 x 4096 RGB
    // image needs 54 + 12288 * 4096 = 50,331,702 bytes.
    return WriteToString(54 + rowBytes * size_t(b->Height), 51200, kREALEncodingNone, ExportFailure(state),
                         [&](ByteSink& sink) { return BMPExporter_Write(image, sink, state); });
}

RBInteger BMPExporter_GetLastErrorCode(REALobject self) { return ExporterRecord(self)->error.LastError; }
RBInteger BMPExporter_LastError(REALobject self, intptr_t) { return ExporterRecord(self)->error.LastError; }

// ---- metadata, shared by both classes -----------------------------------------------------

REALarray BMP_InternetMediaTypes(REALobject) { return MakeStringArray({"image/bmp", "image/x-bmp"}); }
// This method and those below are shared by both classes; none of them reads the instance.
REALarray BMP_FileExtensions(REALobject) { return MakeStringArray({".bmp", ".dib"}); }
// Returned as fixed text for the host's type lookups.
REALstring BMP_UTI(REALobject) { return MakeText("com.microsoft.bmp"); }
REALstring BMP_UTIDescription(REALobject) { return MakeText("Windows bitmap"); }
REALstring BMP_UTIConformsTo(REALobject) { return MakeText("public.image"); }

// ---- declarations ---------------------------------------------------------------------------

const REALproperty kImporterProperties[] = {
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, error.ErrorMessage)},
    {"LastError", "RawBMPImporter.ErrorValues", kSafe, AsProc(BMPImporter_LastError), nullptr, 0},
    {"ProgressHandler", "RawBitmap.ProgressDelegate", kSafe,
     AsProc(KeptHandlerGetter<ImporterRecord, &BMPCodecData::ProgressHandler>),
     AsProc(KeptHandlerSetter<ImporterRecord, &BMPCodecData::ProgressHandler>), 0},
    {"Aborted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, Aborted)},
};

// Laid out like the importer's list. ErrorMessage and Aborted are read straight from the record by
// offset, and with no setter given they are read-only to callers.
const REALproperty kExporterProperties[] = {
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, error.ErrorMessage)},
    {"LastError", "RawBMPExporter.ErrorValues", kSafe, AsProc(BMPExporter_LastError), nullptr, 0},
    {"ProgressHandler", "RawBitmap.ProgressDelegate", kSafe,
     AsProc(KeptHandlerGetter<ExporterRecord, &BMPCodecData::ProgressHandler>),
     AsProc(KeptHandlerSetter<ExporterRecord, &BMPCodecData::ProgressHandler>), 0},
    {"Aborted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(BMPCodecData, Aborted)},
};

// ReadHeader is declared twice, told apart by its parameter type: a FolderItem or a String.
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

// The exporter exposes only saving and the shared metadata, not ReadHeader.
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
// The exporter's codes; the LastError property is typed as this enum.
const char* const kExporterErrors[] = {"NO_ERROR = 0",
                                       "INVALID_PARAMETER = -2",
                                       "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_CREATE_FILE = -10",
                                       "INVALID_COLOR_SPACE = -20",
                                       "COULD_NOT_WRITE = -30",
                                       "UNKNOWN_RAWBITMAP_FORMAT = -55",
                                       "COULD_NOT_CONVERT_RAWBITMAP_FORMAT = -106"};

// The name ErrorValues matches the type "RawBMPImporter.ErrorValues" given to the importer's
// LastError property.
const REALenumDefinition kImporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kImporterErrors, std::size(kImporterErrors)},
};
const REALenumDefinition kExporterEnums[] = {
    {"ErrorValues", "Integer", kSafe, kExporterErrors, std::size(kExporterErrors)},
};
// Both classes declare this one constant.
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

// Entry point that declares both classes and registers them with the host.
void PluginEntry() {
    // Runs before the codec check, so the band switches are read even when no class is registered.
    ReadBandSwitches();
    // A host that does not accept codecs gets neither class.
    if (!HostAcceptsCodecs()) return;
    // The last argument lists the reader interfaces this class declares it implements.
    BMPImporterClass = CodecClass("RawBMPImporter", sizeof(BMPCodecData), BMPImporter_Initialize, BMPImporter_Destroy,
                                  kImporterProperties, kImporterMethods, kImporterEnums, kConstants,
                                  "IRawBitmapReader, IRawBitmapReaderV2");
    BMPExporterClass = CodecClass("RawBMPExporter", sizeof(BMPCodecData), BMPExporter_Initialize, BMPExporter_Destroy,
                                  kExporterProperties, kExporterMethods, kExporterEnums, kConstants,
                                  "IRawBitmapWriter, IRawBitmapWriterV2");
    // One thread count for the deliverable, reachable from either class.
    CarryBandThreads(&BMPImporterClass);
    CarryBandThreads(&BMPExporterClass);
    // Both classes are registered together, only after both definitions are complete.
    RegisterCodecClasses(&BMPImporterClass, &BMPExporterClass);
}
