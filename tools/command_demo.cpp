// demo [DIR]: draws a scene with the drawing, compositing, conversion, mask
// and fill operations, and saves it with every loaded exporter.
#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/picture_io.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

using host::Value;

// Wraps a packed 32-bit colour as a host value so it can sit in a Call argument list next to plain
// numbers.
Value Color(uint32_t c) { return Value::Color(c); }

// The scene: 320 x 200 RGBA.
Value RenderScene(host::Host& h) {
    // Looks up a RawBitmapFormat entry by name on each call; it captures the host by reference, so
    // it is only usable inside RenderScene.
    auto format = [&](const char* name) { return h.Enum("RawBitmap.RawBitmapFormat", name); };
    // Every coordinate below assumes this size: columns 0 to 319, rows 0 to 199.
    Value scene = h.Make("RawBitmap", Value::Nil(), 320, 200, 0, format("RGBA"));
    // The added term changes every two rows because y / 2 is integer division. At y = 199 it is 99
    // * 0x010100 = 0x636300, giving 0x839360, so no byte carries into the next.
    for (int y = 0; y < 200; ++y)  // a vertical sky gradient
        scene.Call("FillRect", {0, y, 319, 0, Color(uint32_t(0x203060 + (y / 2) * 0x010100))});
    // Drawn after the gradient so it covers the sky from row 150 down; the masked fill at the end
    // crops exactly this band again.
    scene.Call("FillRect", {0, 150, 319, 49, Color(0x00305020)});  // ground

    // A flood-filled field: a closed outline, then a fill of its inside.
    scene.Call("DrawRect", {20, 20, 90, 60, Color(0x00FFFFFF)});
    // FloodFill is given a host RGB colour built from three 8-bit components, not a packed Color
    // value.
    Value field = h.CallShared("VantorelColors.RGBColor", "From8BitComponents", {230, 180, 40});
    // The outline has to be drawn first: the seed point (60, 50) lies inside it, and the outline
    // is what separates that region from the sky around it.
    scene.Call("FloodFill", {60, 50, 0.05, field});

    // Shapes, plain and antialiased.
    scene.Call("DrawEllipse", {140, 20, 80, 60, Color(0x00FF4040), false});
    // Inset by 10 on each side from the first ellipse, so the plain and the antialiased outlines
    // can be compared side by side.
    scene.Call("DrawEllipse", {150, 30, 60, 40, Color(0x0040FF40), true});
    // Eight lines fan out. Their left ends go down 8 pixels per line (20 to 76), and their right
    // ends go up 6 per line (80 to 38).
    for (int i = 0; i < 8; ++i)
        scene.Call("DrawLineAntialiased", {240, 20 + i * 8, 310, 80 - i * 6, Color(0x00FFFFFF)});
    // A plain line under the fan, for comparison with the antialiased ones above it.
    scene.Call("DrawLine", {240, 90, 310, 90, Color(0x00000000)});

    // A translucent gray panel, converted from colour, drawn over the scene.
    Value panel = h.Make("RawBitmap", Value::Nil(), 120, 60, 0, format("RGBA"));
    // Covers the whole 120 x 60 panel before the ellipse is drawn on it.
    panel.Call("FillRect", {0, 0, 119, 59, Color(0x60FFFFFF)});
    panel.Call("DrawEllipse", {10, 10, 100, 40, Color(0x00000080), true});
    // The converted bitmap returned here is the one composited; the RGBA panel is not used after
    // this.
    Value grayPanel = panel.Call("Convert", {format("gA")});
    // Placed at (30, 110), the 120 x 60 panel spans rows 110 to 169, so it straddles the sky and
    // the ground that starts at row 150.
    scene.Call("DrawBitmap", {grayPanel, 30, 110});

    // A faded, masked fill across the ground.
    Value fade = h.CallShared("RawBitmapMask", "CreateHorizontalFadingMask", {160, 140});
    // Takes the same band the ground FillRect covered, 320 wide and 50 high from row 150.
    Value ground = scene.Call("Crop", {0, 150, 320, 50});
    // The colour is applied through the mask onto the cropped band only.
    ground.Call("Fill", {h.CallShared("VantorelColors.RGBColor", "From8BitComponents", {20, 60, 200}), fade});
    // Drawn back at its crop origin so the faded band lands over the ground it came from.
    scene.Call("DrawBitmap", {ground, 0, 150});
    return scene;
}

}  // namespace

// Exits with 2 on bad arguments, 1 if the folder cannot be made or any save fails, otherwise 0.
int RunDemo(host::Host& h, const Arguments& args) {
    // Accepts zero or one argument. An empty argument, or one starting with "--", is refused so
    // that an option is never taken for a folder name.
    if (args.size() > 1 || (args.size() == 1 && (args[0].empty() || args[0].rfind("--", 0) == 0))) {
        std::fprintf(stderr, "usage: pixeltool demo [DIR]\n");
        return 2;
    }
    // The output folder is "demo-out" when no folder is given.
    const std::filesystem::path dir = args.empty() ? "demo-out" : args[0];
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing, and an existing
    // folder is not an error.
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "pixeltool: cannot create %s: %s\n", dir.string().c_str(), error.message().c_str());
        return 1;
    }
    // The scene is drawn once and reused for every codec and variant.
    Value scene = RenderScene(h);
    struct Variant {
        const char* suffix;
        const char* layout;  // empty: the scene as drawn
    };
    // The empty layout saves the scene unconverted; the other two convert it first.
    const Variant variants[] = {{"", ""}, {"-rgb", "RGB"}, {"-gray", "g"}};
    std::printf("%-28s %10s  %s\n", "file", "bytes", "contents");
    bool ok = true;
    // Codecs with no exporter class are skipped; each remaining one writes all three variants.
    for (const Codec& codec : LoadedCodecs(h)) {
        if (codec.exporter.empty()) continue;
        for (const Variant& v : variants) {
            // A non-empty layout name triggers a Convert for this file; an empty one passes the
            // drawn scene on unchanged.
            Value image = *v.layout ? scene.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", v.layout)}) : scene;
            // Uses the codec's first extension, which includes its dot. For example, a first
            // extension of ".tga" gives DIR/demo-gray.tga for the gray variant.
            const std::filesystem::path file = dir / ("demo" + std::string(v.suffix) + codec.extensions.front());
            // A new exporter is made for each file, so LastError reflects only this save.
            Value exporter = h.New(codec.exporter);
            exporter.Call("SaveToFile", {image, FolderItemFor(h, file.string())});
            // A nonzero LastError marks the file as failed; the loop goes on with the other files,
            // and the exit status becomes 1.
            if (exporter.Get("LastError").AsInteger() != 0) {
                std::printf("%-28s failed: %s\n", file.string().c_str(),
                            DescribeError(h, exporter, codec.exporter).c_str());
                ok = false;
                continue;
            }
            // Reports the bytes on disk and the size and layout of the bitmap actually saved,
            // which may be the converted one.
            std::printf("%-28s %10llu  %s %lld x %lld, %s\n", file.string().c_str(),
                        static_cast<unsigned long long>(std::filesystem::file_size(file)), codec.name.c_str(),
                        static_cast<long long>(image.Get("Width").AsInteger()),
                        static_cast<long long>(image.Get("Height").AsInteger()),
                        h.EnumEntryName("RawBitmap.RawBitmapFormat", image.Get("ImageFormat").AsInteger()).c_str());
        }
    }
    // And a PNG to look at, through a host picture.
    if (PicturesAvailable(h)) {
        // The PNG is attempted only when the host has pictures.
        const std::filesystem::path file = dir / "demo.png";
        // SaveThroughPicture returns an empty string on success and a description of the problem
        // otherwise.
        const std::string problem = SaveThroughPicture(h, scene, file.string(), file.string());
        if (problem.empty()) {
            std::printf("%-28s %10llu  PNG %lld x %lld, through a Picture\n", file.string().c_str(),
                        static_cast<unsigned long long>(std::filesystem::file_size(file)),
                        static_cast<long long>(scene.Get("Width").AsInteger()),
                        static_cast<long long>(scene.Get("Height").AsInteger()));
        } else {
            std::printf("%-28s failed: %s\n", file.string().c_str(), problem.c_str());
            ok = false;
        }
    }
    // The status is 1 if any exporter or the PNG save failed.
    return ok ? 0 : 1;
}

}  // namespace tool
