// The host classes RawHDRImporter and RawHDRExporter: entry points that never
// raise, their properties, enums, declarations and registration.
#include <cstddef>
#include <iterator>

#include "codecsupport/codec_class.h"
#include "codecsupport/codec_front_end.h"
#include "codecsupport/reference_paths.h"
#include "hdr/hdr_codec.h"
#include "runtime/band_threads_member.h"

namespace {

// Every property, method, enum and constant declared below carries this flag.
constexpr uint32_t kSafe = REALconsoleSafe;
// New importers and exporters both start with this Gamma; it is a settable Single property of
// each.
constexpr float kDefaultGamma = 1.8f;

// Zero until PluginEntry assigns them; ImporterRecord and ExporterRecord pass these same addresses
// to REALGetClassData to reach an instance's record.
REALclassDefinition HDRImporterClass{};
REALclassDefinition HDRExporterClass{};

HDRImporterData* ImporterRecord(REALobject self) {
    return static_cast<HDRImporterData*>(REALGetClassData(self, &HDRImporterClass));
}
HDRExporterData* ExporterRecord(REALobject self) {
    return static_cast<HDRExporterData*>(REALGetClassData(self, &HDRExporterClass));
}

// Overwrites the whole record: Gamma 1.8, an empty error state, RGB as the default format and no
// clipped samples.
void HDRImporter_Initialize(REALobject self) {
    *ImporterRecord(self) = HDRImporterData{kDefaultGamma, {}, kImportRGB, 0};
}
// Only the message is released; the record's other fields are plain values.
void HDRImporter_Destroy(REALobject self) { ClearCodecMessage(&ImporterRecord(self)->error); }
void HDRExporter_Initialize(REALobject self) { *ExporterRecord(self) = HDRExporterData{kDefaultGamma, {}}; }
void HDRExporter_Destroy(REALobject self) { ClearCodecMessage(&ExporterRecord(self)->error); }

// Turns a front-end failure into the importer's error code and message; any failure other than the
// two named, such as an empty String, is reported as an empty data parameter.
auto ImportFailure(HDRImporterData* state) {
    return [state](FrontEndFailure failure) {
        switch (failure) {
            case FrontEndFailure::kNoFolderItem: return SetCodecError(&state->error, kInvalidParameter, "f was nil");
            case FrontEndFailure::kCannotOpen:
                return SetCodecError(&state->error, kCouldNotOpenFile, "Could not open file");
            default: return SetCodecError(&state->error, kInvalidParameter, "data parameter was empty");
        }
    };
}

// The exporter's counterpart: creation and memory failures get their own codes, and every other
// front-end failure becomes kCouldNotWrite with "Write error".
auto ExportFailure(HDRExporterData* state) {
    return [state](FrontEndFailure failure) {
        switch (failure) {
            case FrontEndFailure::kCannotCreate:
                return SetCodecError(&state->error, kCouldNotCreateFile, "Could not create file");
            case FrontEndFailure::kNoMemory:
                return SetCodecError(&state->error, kOutOfMemory, "Not enough memory for the image");
            default: return SetCodecError(&state->error, kCouldNotWrite, "Write error");
        }
    };
}

// ---- importer --------------------------------------------------------------------------

// An import from a file clears the last error first; one from a String
// leaves LastError and ErrorMessage as they were until it fails or succeeds.
template <typename Import>
REALobject OpenFile(REALobject self, REALobject f, Import import) {
    HDRImporterData* state = ImporterRecord(self);
    state->error.LastError = kNoError;
    ClearCodecMessage(&state->error);
    // The import runs with a ByteSource from the front end; failures the front end meets first are
    // recorded through ImportFailure.
    return ReadFromFile(f, ImportFailure(state), [&](ByteSource& source) { return import(source, state); });
}
template <typename Import>
REALobject OpenString(REALobject self, REALstring data, Import import) {
    HDRImporterData* state = ImporterRecord(self);
    return ReadFromString(data, ImportFailure(state), [&](ByteSource& source) { return import(source, state); });
}

// Binds the format so the display import takes the same (source, state) shape as
// HDRImporter_ImportRadiance, letting OpenFile and OpenString serve both.
auto DisplayImport(RBInteger format) {
    return [format](ByteSource& source, HDRImporterData* state) { return HDRImporter_Import(source, format, state); };
}

REALobject HDRImporter_OpenFromFileFormat(REALobject self, REALobject f, RBInteger format) {
    return OpenFile(self, f, DisplayImport(format));
}
REALobject HDRImporter_OpenFromStringFormat(REALobject self, REALstring data, RBInteger format) {
    return OpenString(self, data, DisplayImport(format));
}
// DefaultImportFormat is read at each call, so setting the property changes later imports made
// without a format argument.
REALobject HDRImporter_OpenFromFile(REALobject self, REALobject f) {
    return HDRImporter_OpenFromFileFormat(self, f, ImporterRecord(self)->DefaultImportFormat);
}
REALobject HDRImporter_OpenFromString(REALobject self, REALstring data) {
    return HDRImporter_OpenFromStringFormat(self, data, ImporterRecord(self)->DefaultImportFormat);
}

// Scene radiance as stored: RGBf, no curve, no clamp, no profile.
REALobject HDRImporter_OpenRadianceFromFile(REALobject self, REALobject f) {
    // HDRImporter_ImportRadiance already has the (source, state) shape, so it goes in without a
    // wrapper.
    return OpenFile(self, f, HDRImporter_ImportRadiance);
}
REALobject HDRImporter_OpenRadianceFromString(REALobject self, REALstring data) {
    return OpenString(self, data, HDRImporter_ImportRadiance);
}

// The method form and, below, the property getter form of LastError; the getter's extra argument
// is unused.
RBInteger HDRImporter_GetLastErrorCode(REALobject self) { return ImporterRecord(self)->error.LastError; }
RBInteger HDRImporter_LastError(REALobject self, intptr_t) { return ImporterRecord(self)->error.LastError; }

// ---- exporter --------------------------------------------------------------------------

// The exporter's LastError changes only on failure, and on success after a failure.
void SaveToFile(REALobject self, REALobject image, REALobject f, HDRExportValues values) {
    HDRExporterData* state = ExporterRecord(self);
    ClearCodecMessage(&state->error);
    if (image == nullptr || f == nullptr)
        return SetCodecError(&state->error, kInvalidParameter, "FolderItem or image is nil");
    // Checking before WriteToFile means an image that fails the checks never creates or touches
    // the destination file.
    if (!HDRExporter_Check(image, state, values)) return;
    // WriteToFile's result decides success; only then is an earlier failure's code reset.
    if (WriteToFile(f, ExportFailure(state),
                    [&](ByteSink& sink) { return HDRExporter_Write(image, sink, state, values); }))
        state->error.LastError = kNoError;
}

REALstring SaveToString(REALobject self, REALobject image, HDRExportValues values) {
    HDRExporterData* state = ExporterRecord(self);
    ClearCodecMessage(&state->error);
    if (image == nullptr) {
        SetCodecError(&state->error, kInvalidParameter, "Image is nil");
        return nullptr;
    }
    if (!HDRExporter_Check(image, state, values)) return nullptr;
    const RawBitmapData* b = GetRawBitmapData(image);
    // The first size allows four bytes per pixel, the width of one uncompressed RGBE pixel, plus
    // 20000; for 100 × 50 pixels that is 40000. Widening to size_t before multiplying keeps large
    // images from overflowing the product of Width and Height.
    REALstring file = WriteToString(size_t(b->Width) * size_t(b->Height) * 4 + 20000, size_t{1} << 20,
                                    kREALEncodingNone, ExportFailure(state),
                                    [&](ByteSink& sink) { return HDRExporter_Write(image, sink, state, values); });
    if (file != nullptr) state->error.LastError = kNoError;
    return file;
}

// The plain members export display values; the radiance members below pass kRadiance through the
// same paths.
void HDRExporter_SaveToFile(REALobject self, REALobject image, REALobject f) {
    SaveToFile(self, image, f, HDRExportValues::kDisplay);
}
REALstring HDRExporter_SaveToString(REALobject self, REALobject image) {
    return SaveToString(self, image, HDRExportValues::kDisplay);
}
// RGBf values written as the radiance they are: no decoding curve.
void HDRExporter_SaveRadianceToFile(REALobject self, REALobject image, REALobject f) {
    SaveToFile(self, image, f, HDRExportValues::kRadiance);
}
REALstring HDRExporter_SaveRadianceToString(REALobject self, REALobject image) {
    return SaveToString(self, image, HDRExportValues::kRadiance);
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
    {"ClippedSamples", "Integer", kSafe, REALstandardGetter, nullptr, offsetof(HDRImporterData, ClippedSamples)},
};

// Properties with a standard getter or setter name their field by offsetof into the instance
// record; LastError has its own getter and offset 0, and ErrorMessage and LastError have no
// setter, so they are read-only.
const REALproperty kExporterProperties[] = {
    {"Gamma", "Single", kSafe, REALstandardGetter, REALstandardSetter, offsetof(HDRExporterData, Gamma)},
    {"ErrorMessage", "String", kSafe, REALstandardGetter, nullptr, offsetof(HDRExporterData, error.ErrorMessage)},
    {"LastError", "RawHDRExporter.ErrorValues", kSafe, AsProc(HDRExporter_LastError), nullptr, 0},
};

// The two OpenFromFile and two OpenFromString declarations overload on the format parameter; the
// forms without it use DefaultImportFormat.
const REALmethodDefinition kImporterMethods[] = {
    {AsProc(HDRImporter_OpenFromFileFormat), nullptr,
     "OpenFromFile(f as FolderItem, format as RawHDRImporter.ImportFormat) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromStringFormat), nullptr,
     "OpenFromString(data as String, format as RawHDRImporter.ImportFormat) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromFile), nullptr, "OpenFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenFromString), nullptr, "OpenFromString(data as String) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenRadianceFromFile), nullptr, "OpenRadianceFromFile(f as FolderItem) as RawBitmap", kSafe},
    {AsProc(HDRImporter_OpenRadianceFromString), nullptr, "OpenRadianceFromString(data as String) as RawBitmap", kSafe},
    {AsProc(HDRImporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

// SaveToFile and SaveRadianceToFile take the image first and the FolderItem second, matching the C
// routines' argument order after self.
const REALmethodDefinition kExporterMethods[] = {
    {AsProc(HDRExporter_SaveToFile), nullptr, "SaveToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {AsProc(HDRExporter_SaveToString), nullptr, "SaveToString(image as RawBitmap) as String", kSafe},
    {AsProc(HDRExporter_SaveRadianceToFile), nullptr, "SaveRadianceToFile(image as RawBitmap,f as FolderItem)", kSafe},
    {AsProc(HDRExporter_SaveRadianceToString), nullptr, "SaveRadianceToString(image as RawBitmap) as String", kSafe},
    {AsProc(HDRExporter_GetLastErrorCode), nullptr, "GetLastErrorCode() as Integer", kSafe},
};

const char* const kImporterErrors[] = {"NO_ERROR = 0", "INVALID_PARAMETER = -2", "UNSUPPORTED_FORMAT = -9",
                                       "COULD_NOT_OPEN_FILE = -11", "OUT_OF_MEMORY_ERROR = -23"};
// Only 0 to 2 are listed; kImportRadiance, 3, has no ImportFormat member, and the radiance methods
// ask for that import instead.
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
// One constant list serves both classes.
const REALconstantDefinition kConstants[] = {{"Version = 10.5", kSafe}};

}  // namespace

// Runs from REALPluginMain. Reference paths and band switches are read before the host check, so
// they are read even when the host takes no codecs; in that case neither class is built and both
// definitions stay zero.
void PluginEntry() {
    ReadCodecReferencePaths();
    ReadBandSwitches();
    if (!HostAcceptsCodecs()) return;
    // CodecClass builds each definition from the record size, the lifetime routines, the
    // declaration lists and the interface name; the result replaces the zero definition.
    HDRImporterClass =
        CodecClass("RawHDRImporter", sizeof(HDRImporterData), HDRImporter_Initialize, HDRImporter_Destroy,
                   kImporterProperties, kImporterMethods, kImporterEnums, kConstants, "IRawBitmapReader");
    HDRExporterClass =
        CodecClass("RawHDRExporter", sizeof(HDRExporterData), HDRExporter_Initialize, HDRExporter_Destroy,
                   kExporterProperties, kExporterMethods, kExporterEnums, kConstants, "IRawBitmapWriter");
    // One thread count for the deliverable, reachable from either class.
    CarryBandThreads(&HDRImporterClass);
    CarryBandThreads(&HDRExporterClass);
    // Registration comes last, after both definitions carry the thread count.
    RegisterCodecClasses(&HDRImporterClass, &HDRExporterClass);
}
