// ifacedecl on its own declares the ten interfaces with their exact texts;
// pixelcore declares the reader and writer interfaces the codecs implement.
#include "tests/host_fixture.h"

namespace {

class Interfaces : public HostTest {
protected:
    // Only ifacedecl is loaded, so pixelcore's classes and interfaces are absent unless a test
    // loads it.
    std::vector<std::string> Deliverables() const override { return {"ifacedecl"}; }
};

// Alone: the processor interfaces name RawBitmap, which nothing declares here.
TEST_F(Interfaces, IfacedeclAloneDeclaresAllTen) {
    using List = std::vector<std::string>;
    // Texts are compared exactly, so differences in case and spacing between entries, such as
    // Count against count or RawBitMap against RawBitmap, are part of what is expected.
    const std::pair<const char*, List> expected[] = {
        {"IStreamWriter", {"Write(data as String)", "LastError() as Integer"}},
        {"IStreamReader", {"Read(Count as Integer) as String", "LastError() as Integer"}},
        {"IBinaryStreamReader", {"Read(count as Integer) as String", "EOF() as Boolean", "LastError() as Integer"}},
        {"IBinaryStreamWriter", {"Write(data as String)", "LastError() as Integer"}},
        {"IBlockReader", {"ReadBlock() as Integer", "EOF() as Boolean", "LastError() as Integer"}},
        {"IBlockWriter", {"WriteBlock(count as Integer)", "LastError() as Integer"}},
        {"IProgressHandler", {"OnProgress(value as Integer,total as Integer)"}},
        {"IProgressHandlerV2",
         {"OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)"}},
        {"IRawBitmapProcessor", {"Apply(source as RawBitMap) as RawBitMap"}},
        {"IRawBitmapProcessorAsync",
         {"ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)"}},
    };
    // Each interface's declarations must match in order and in full; the streamed name tells which
    // interface failed.
    for (const auto& [name, members] : expected) EXPECT_EQ(H().InterfaceDeclarations(name), members) << name;
    // RawBitmap is named by the processor interfaces yet stays undeclared, since pixelcore is not
    // loaded.
    EXPECT_FALSE(H().HasClass("RawBitmap"));
}

TEST_F(Interfaces, PixelcoreDeclaresTheReaderAndWriterInterfaces) {
    // Loading pixelcore after SetUp adds its interfaces to the ones ifacedecl already declared.
    H().Load("pixelcore");
    EXPECT_EQ(H().InterfaceDeclarations("IRawBitmapWriter").size(), 3u);
    EXPECT_EQ(H().InterfaceDeclarations("IRawBitmapWriterV2").size(), 8u);
    // Only the first reader declaration is checked as text; the rest are checked by count alone.
    EXPECT_EQ(H().InterfaceDeclarations("IRawBitmapReader").front(), "OpenFromFile(f as FolderItem) as RawBitmap");
    EXPECT_EQ(H().InterfaceDeclarations("IRawBitmapReaderV2").size(), 10u);
}

}  // namespace
