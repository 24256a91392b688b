// Drawing primitives: filled and outlined rectangles, lines with and without
// antialiasing, ellipses. Lines are checked against straightforward walks
// that visit every point of the line.
#include <cmath>
#include <random>
#include <set>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;
using Point = std::pair<int64_t, int64_t>;

// Fixture helpers that turn a bitmap into the set of points drawn on it, so expectations can be
// written as point sets.
class Drawing : public HostTest {
protected:
    // Pixels of a g bitmap that are not 0.
    std::set<Point> Marked(const Value& bitmap) {
        // The g layout holds one byte per pixel, so a pixel sits at y * RowBytes + x and any row
        // padding past Width is never read.
        std::set<Point> marked;
        RawBitmapData* r = Record(H(), bitmap);
        for (int64_t y = 0; y < r->Height; ++y)
            for (int64_t x = 0; x < r->Width; ++x)
                if (r->pixels[y * r->RowBytes + x] != 0) marked.insert({x, y});
        return marked;
    }
    // Both corners are included, matching how FillRect reaches x + w and y + h; a right below left
    // or a bottom above top gives an empty set.
    static std::set<Point> Block(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        std::set<Point> s;
        for (int64_t y = top; y <= bottom; ++y)
            for (int64_t x = left; x <= right; ++x) s.insert({x, y});
        return s;
    }
};

// The top byte of a colour is its transparency, so 0 here means opaque white.
constexpr uint32_t kWhite = 0x00FFFFFF;

// FillRect paints columns x to x + w and rows y to y + h, then clips to the bitmap. For "clipped
// right and bottom" on 16 x 8, 14 + 10 and 6 + 10 clip to columns 14 and 15 and rows 6 and 7. In
// "huge", INT64_MIN + INT64_MAX is -1, so the right edge lies left of column 0 and nothing is
// drawn.
TEST_F(Drawing, FillRectCoversWidthPlusOneByHeightPlusOneClipped) {
    struct Case {
        const char* what;
        int64_t x, y, w, h;
        std::set<Point> expected;
    };
    const Case cases[] = {
        {"a single pixel", 2, 3, 0, 0, {{2, 3}}},
        {"5 x 5", 0, 0, 4, 4, Block(0, 0, 4, 4)},
        {"clipped left", -10, 1, 20, 0, Block(0, 1, 10, 1)},
        {"clipped right and bottom", 14, 6, 10, 10, Block(14, 6, 15, 7)},
        {"x at the width", 16, 0, 3, 3, {}},
        {"y at the height", 0, 8, 3, 3, {}},
        {"x + width below 0", -5, 0, 4, 3, {}},
        {"x + width is 0", -5, 0, 5, 0, {{0, 0}}},
        {"negative width", 5, 0, -1, 3, {}},
        {"huge", INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, {}},
        {"everything", -1, -1, INT64_MAX, INT64_MAX, Block(0, 0, 15, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value bitmap = MakeBitmap(H(), "g", 16, 8);
        bitmap.Call("FillRect", {c.x, c.y, c.w, c.h, Value::Color(kWhite)});
        EXPECT_EQ(Marked(bitmap), c.expected);
        // FillRectAlpha must leave a layout without alpha exactly as FillRect left it.
        bitmap.Call("FillRectAlpha", {c.x, c.y, c.w, c.h, 9});  // g has no alpha: nothing changes
        EXPECT_EQ(Marked(bitmap), c.expected);
    }
}

// Transparency 0x7F over black red gives 255 * (255 - 127) / 255 = 128. XBGR keeps its X byte (5)
// and stores blue, green, red. The 16-bit layout widens 8-bit samples by 257, so 0x80 becomes
// 32896. On RGBf and CCMMYYKK the fill must change nothing.
TEST_F(Drawing, FillRectBlendsAndReachesEveryDrawableLayout) {
    struct Case {
        const char* layout;
        std::vector<uint32_t> before;
        uint32_t color;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {"RGB", {0, 0, 0}, 0x7FFF0000, {128, 0, 0}},
        {"XBGR", {5, 0, 0, 0}, 0x00102030, {5, 0x30, 0x20, 0x10}},
        {"RRGGBB", {0, 0, 0}, 0x00FF0080, {65535, 0, 32896}},
        {"ggAA", {0, 0}, 0x00FFFFFF, {65535, 65535}},
        {"RGBf", {}, 0x00FFFFFF, {}},
        {"CCMMYYKK", {1, 2, 3, 4}, 0x00FFFFFF, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Value bitmap = MakeBitmap(H(), c.layout, 2, 2);
        // RGBf has no preset samples; its case compares every byte before and after instead.
        if (!c.before.empty()) PutPixelSamples(H(), bitmap, 1, 1, c.before);
        std::vector<uint8_t> start = AllBytes(H(), bitmap);
        bitmap.Call("FillRect", {0, 0, 1, 1, Value::Color(c.color)});
        if (c.after.empty()) {
            EXPECT_EQ(AllBytes(H(), bitmap), start);
        } else {
            EXPECT_EQ(PixelSamples(H(), bitmap, 1, 1), c.after);
        }
    }
    // With width and height 0 the alpha fill covers only pixel (1, 0); its alpha becomes 200 and
    // its neighbour stays 0.
    Value alpha = MakeBitmap(H(), "ABGR", 2, 1);
    alpha.Call("FillRectAlpha", {1, 0, 0, 0, 200});
    EXPECT_EQ(PixelSamples(H(), alpha, 1, 0), (std::vector<uint32_t>{200, 0, 0, 0}));
    EXPECT_EQ(PixelSamples(H(), alpha, 0, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// Lines include both end points. DrawRect, like FillRect, takes w and h as offsets to the far
// edges: 0, 0, 2, 2 outlines columns and rows 0 to 2, and 1, 1, 3, 0 reaches column 4.
TEST_F(Drawing, LinesAndOutlinesPlotTheirPoints) {
    struct Case {
        const char* what;
        const char* call;
        std::vector<Value> args;
        std::set<Point> expected;
    };
    const Case cases[] = {
        {"shallow line", "DrawLine", {0, 0, 3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"reversed", "DrawLine", {3, 1, 0, 0}, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"a point", "DrawLine", {5, 5, 5, 5}, {{5, 5}}},
        {"from outside", "DrawLine", {-5, -5, 5, 5}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"steep", "DrawLine", {1, 0, 2, 4}, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"square outline", "DrawRect", {0, 0, 2, 2}, {{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1}}},
        // Height 0: the two side lines run from y + 1 back up to y - 1.
        {"flat outline", "DrawRect", {1, 1, 3, 0}, {{1, 0}, {1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {4, 1}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value bitmap = MakeBitmap(H(), "g", 8, 8);
        std::vector<Value> args = c.args;
        // The colour goes last, after the coordinates of either call.
        args.push_back(Value::Color(kWhite));
        bitmap.Call(c.call, args);
        EXPECT_EQ(Marked(bitmap), c.expected);
    }
}

// The plain walk, every point, as written.
std::set<Point> ReferenceLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t w, int64_t h) {
    // A standard Bresenham walk that visits every point from the first end to the second and keeps
    // only those inside w x h. For 0,0 to 3,1: dx 3, dy 1, err 2; it plots (0,0), steps x to
    // (1,0), steps both to (2,1), steps x to (3,1), then stops because x equals x2.
    std::set<Point> points;
    // When the ends share a coordinate its step sign is -1, but that axis breaks on its first test
    // before the sign is used.
    int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1), sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int64_t err = dx - dy, x = x1, y = y1;
    for (;;) {
        if (x >= 0 && y >= 0 && x < w && y < h) points.insert({x, y});
        int64_t e2 = 2 * err;
        if (e2 >= -dy) {
            if (x == x2) break;
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            if (y == y2) break;
            err += dx;
            y += sy;
        }
    }
    return points;
}

// The antialiased walk, every point, on 24-bit colours with an opaque line colour.
void ReferenceAALine(std::vector<uint32_t>& px, int64_t w, int64_t h, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     uint32_t color) {
    // weight is the share of the existing colour kept, masked to 0..255; the sum is shifted by 8,
    // not divided by 255, so opaque white over black gives 255 * 255 >> 8 = 254.
    auto plot = [&](int64_t x, int64_t y, int64_t weight) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint32_t e = px[y * w + x], out = 0, wt = uint32_t(weight) & 0xFF;
        for (int s = 0; s < 24; s += 8)
            out |= ((((color >> s) & 0xFF) * (255 - wt) + ((e >> s) & 0xFF) * wt) >> 8) << s;
        px[y * w + x] = out;
    };
    int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1), sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int64_t err = dx - dy, x = x1, y = y1;
    // ed is the line's Euclidean length, truncated; a zero-length line uses 1 so the weight
    // divisions below never divide by zero.
    int64_t ed = dx + dy == 0 ? 1 : int64_t(std::sqrt(float(dx * dx + dy * dy)));
    for (;;) {
        // err and x are saved before the x step so that the y step's side pixel is weighed and
        // placed from the values at the start of this point.
        int64_t e2 = err, xs = x;
        plot(x, y, std::llabs(err - dx + dy) * 255 / ed);
        if (2 * e2 >= -dx) {
            if (x == x2) break;
            // The pixel beside the line on the minor side is drawn only while it lies closer than
            // ed, with weight growing with its distance.
            if (e2 + dy < ed) plot(x, y + sy, (e2 + dy) * 255 / ed);
            err -= dy;
            x += sx;
        }
        if (2 * e2 <= dy) {
            if (y == y2) break;
            if (dx - e2 < ed) plot(xs + sx, y, (dx - e2) * 255 / ed);
            err += dx;
            y += sy;
        }
    }
}

// The seed is random per run and traced, so a failing line can be rerun. Every tenth round spans
// plus or minus 100000, far beyond the 23 x 17 bitmap, so clipping must agree with the full walk
// point for point.
TEST_F(Drawing, LineWalksMatchTheFullWalkOverRandomLines) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const int64_t w = 23, h = 17;
    for (int round = 0; round < 400; ++round) {
        const int64_t span = round % 10 == 0 ? 100000 : 60;
        std::uniform_int_distribution<int64_t> coord(-span, span);
        const int64_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        SCOPED_TRACE(std::to_string(x1) + "," + std::to_string(y1) + " to " + std::to_string(x2) + "," +
                     std::to_string(y2));

        Value plain = MakeBitmap(H(), "g", w, h);
        plain.Call("DrawLine", {x1, y1, x2, y2, Value::Color(kWhite)});
        ASSERT_EQ(Marked(plain), ReferenceLine(x1, y1, x2, y2, w, h));

        Value smooth = MakeBitmap(H(), "RGB", w, h);
        std::vector<uint32_t> expected(w * h);
        for (int64_t i = 0; i < w * h; ++i) {
            // Only the low 24 bits are kept, so every background and line colour is opaque, as the
            // reference blend assumes.
            expected[i] = uint32_t(rng()) & 0xFFFFFF;
            smooth.Call("Pixel=", {i % w, i / w, Value::Color(expected[i])});
        }
        const uint32_t color = uint32_t(rng()) & 0xFFFFFF;
        smooth.Call("DrawLineAntialiased", {x1, y1, x2, y2, Value::Color(color)});
        ReferenceAALine(expected, w, h, x1, y1, x2, y2, color);
        for (int64_t i = 0; i < w * h; ++i)
            ASSERT_EQ(smooth.Call("Pixel", {i % w, i / w}).AsColor(), expected[i]) << "pixel " << i % w << "," << i / w;
    }
}

TEST_F(Drawing, LinesOfAnyLengthDrawWhatCrossesTheBitmap) {
    // Ends 2^40 away must still yield exactly the pixels the infinite line crosses: row 3, and the
    // diagonal from (0,0) to (5,5).
    const int64_t far = int64_t{1} << 40;
    Value bitmap = MakeBitmap(H(), "g", 8, 6);
    bitmap.Call("DrawLine", {-far, 3, far, 3, Value::Color(kWhite)});
    EXPECT_EQ(Marked(bitmap), Block(0, 3, 7, 3));

    Value diagonal = MakeBitmap(H(), "g", 8, 6);
    diagonal.Call("DrawLine", {-far, -far, far, far, Value::Color(kWhite)});
    EXPECT_EQ(Marked(diagonal), (std::set<Point>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));

    Value extreme = MakeBitmap(H(), "RGB", 8, 6);
    extreme.Call("DrawLine", {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, Value::Color(kWhite)});
    extreme.Call("DrawLineAntialiased", {INT64_MIN, 2, INT64_MAX, 2, Value::Color(kWhite)});
    extreme.Call("DrawLineAntialiased", {INT64_MAX, INT64_MIN, INT64_MIN, INT64_MAX, Value::Color(kWhite)});
    extreme.Call("DrawRect", {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, Value::Color(kWhite)});
    // (5, 2) lies only on the antialiased line along row 2, so it holds the 254 of opaque white
    // over black.
    EXPECT_EQ(extreme.Call("Pixel", {5, 2}).AsColor(), 0x00FEFEFEu);
}

// For 0,1 to 9,1: dx 9, dy 0, ed 9, err 9; each point's weight is |9 - 9 + 0| * 255 / 9 = 0, and
// the side pixel needs err + dy < ed, which 9 < 9 fails, so row 0 stays black.
TEST_F(Drawing, AntialiasedLineOnBlackStores254OnTheLine) {
    Value bitmap = MakeBitmap(H(), "RGB", 10, 3);
    bitmap.Call("DrawLineAntialiased", {0, 1, 9, 1, Value::Color(kWhite)});
    for (int64_t x = 0; x < 10; ++x) EXPECT_EQ(bitmap.Call("Pixel", {x, 1}).AsColor(), 0x00FEFEFEu) << x;
    EXPECT_EQ(bitmap.Call("Pixel", {4, 0}).AsColor(), 0u);
}

// Width and height reach the far edge, so an 11 x 7 box has axis ends (0,3), (10,3), (5,0) and
// (5,6); only the outline is drawn, never the centre, and it must be mirror-symmetric on both
// axes.
TEST_F(Drawing, PlainEllipseHasItsCentreAxesAndClipping) {
    Value bitmap = MakeBitmap(H(), "g", 11, 7);
    bitmap.Call("DrawEllipse", {0, 0, 10, 6, Value::Color(kWhite), false});
    std::set<Point> marked = Marked(bitmap);
    for (Point p : {Point{0, 3}, Point{10, 3}, Point{5, 0}, Point{5, 6}})
        EXPECT_TRUE(marked.count(p)) << p.first << "," << p.second;
    EXPECT_FALSE(marked.count({5, 3}));
    for (const Point& p : marked)
        EXPECT_TRUE(marked.count({10 - p.first, p.second}) && marked.count({p.first, 6 - p.second}));

    Value half = MakeBitmap(H(), "g", 11, 7);
    half.Call("DrawEllipse", {0, -10, 10, 14, Value::Color(kWhite), false});  // centre (5, -3)
    std::set<Point> lower = Marked(half);
    EXPECT_TRUE(lower.count({5, 4}));
    bool left = false, right = false;
    // Points on the centre column count for neither side, so both flags need pixels truly left and
    // right of x = 5.
    for (const Point& p : lower) (p.first < 5 ? left : right) |= p.first != 5;
    EXPECT_TRUE(left && right);
}

TEST_F(Drawing, TranslucentEllipsesCoverAxisPointsTwice) {
    const Value color = Value::Color(0x80FFFFFF);
    Value once = MakeBitmap(H(), "g", 1, 1), twice = MakeBitmap(H(), "g", 1, 1);
    once.Call("DrawPixel", {0, 0, color});
    twice.Call("DrawPixel", {0, 0, color});
    twice.Call("DrawPixel", {0, 0, color});
    const uint32_t single = PixelSamples(H(), once, 0, 0)[0], doubled = PixelSamples(H(), twice, 0, 0)[0];
    // Without this the doubled value could not tell a twice-plotted pixel from a single one.
    ASSERT_GT(doubled, single);
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias ? "antialiased" : "plain");
        Value bitmap = MakeBitmap(H(), "g", 21, 21);
        bitmap.Call("DrawEllipse", {0, 0, 20, 20, color, antialias});
        for (Point axis : {Point{10, 0}, Point{10, 20}, Point{0, 10}, Point{20, 10}}) {
            EXPECT_EQ(PixelSamples(H(), bitmap, axis.first, axis.second)[0], doubled)
                << axis.first << "," << axis.second;
        }
    }
    Value plain = MakeBitmap(H(), "g", 21, 21);
    plain.Call("DrawEllipse", {0, 0, 20, 20, color, false});
    for (int64_t y = 1; y < 20; ++y) {
        for (int64_t x = 1; x < 20; ++x) {
            // Off the centre row and column no pixel may be plotted more than once, in the plain
            // outline at least.
            if (x == 10 || y == 10) continue;
            EXPECT_LE(PixelSamples(H(), plain, x, y)[0], single) << x << "," << y;
        }
    }
}

TEST_F(Drawing, DegenerateAndHugeEllipses) {
    Value bitmap = MakeBitmap(H(), "RGB", 6, 6);
    bitmap.Call("DrawEllipse", {2, 2, 0, 0, Value::Color(kWhite), true});    // a = b = 0: nothing
    bitmap.Call("DrawEllipse", {2, 2, -4, 4, Value::Color(kWhite), false});  // negative a: nothing
    for (uint8_t byte : AllBytes(H(), bitmap)) EXPECT_EQ(byte, 0);
    bitmap.Call("DrawEllipse", {2, 2, 0, 0, Value::Color(kWhite), false});  // a point
    EXPECT_EQ(bitmap.Call("Pixel", {2, 2}).AsColor(), kWhite);
    bitmap.Call("DrawEllipse", {2, 0, 0, 4, Value::Color(kWhite), true});  // zero width: a vertical stroke
    EXPECT_NE(bitmap.Call("Pixel", {2, 1}).AsColor(), 0u);

    // No pixel is checked after these calls; the sums of position and size here overflow 64 bits
    // or reach far beyond the bitmap.
    const int64_t far = int64_t{1} << 40;
    Value huge = MakeBitmap(H(), "RGB", 6, 6);
    for (bool antialias : {false, true}) {
        huge.Call("DrawEllipse", {-far, -far, 2 * far, 2 * far, Value::Color(kWhite), antialias});
        huge.Call("DrawEllipse", {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, Value::Color(kWhite), antialias});
        huge.Call("DrawEllipse", {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, Value::Color(kWhite), antialias});
    }
    // A large ellipse within the 32-bit range still crosses the bitmap.
    Value large = MakeBitmap(H(), "g", 6, 6);
    // Height 0 flattens the ellipse into row 3, and 400000 across from -200000 covers all six
    // columns of that row.
    large.Call("DrawEllipse", {-200000, 3, 400000, 0, Value::Color(kWhite), false});
    EXPECT_EQ(Marked(large), Block(0, 3, 5, 3));
}

// An antialiased ellipse seen through a small window (a bitmap of its own,
// the ellipse moved by the window's offset) shows exactly the pixels it has
// on a bitmap large enough to hold it whole, where every step is drawn: the
// steps that are skipped for lying outside a bitmap plot nothing.
TEST_F(Drawing, AntialiasedEllipsesSkipOnlyWhatCannotBeSeen) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Returns a value in lo..hi inclusive, taken modulo the range.
    auto pick = [&](int lo, int hi) { return int(rng() % uint32_t(hi - lo + 1)) + lo; };
    for (int round = 0; round < 60; ++round) {
        const char* layout = round % 2 ? "RGBA" : "RGB";
        // Even sizes: the centre is then exact in every window. The whole
        // outline, negative sizes included (they reach left of and above
        // x, y), lies inside the world, so what a window sees beyond the
        // world is blank.
        const int x = pick(50, 90), y = pick(45, 70), w = 2 * pick(-20, 20), h = 2 * pick(-20, 20);
        // Transparency is 0, 60, 120 or 180, so both opaque and blended outlines are covered.
        const uint32_t color = uint32_t(pick(0, 3) * 60) << 24 | (rng() & 0xFFFFFF);
        Value world = MakeBitmap(H(), layout, 160, 120);
        world.Call("DrawEllipse", {x, y, w, h, Value::Color(color), true});
        // The window may hang past any edge of the world, so some of its pixels have no world
        // counterpart.
        const int ww = pick(1, 40), wh = pick(1, 40), ox = pick(-20, 150), oy = pick(-20, 110);
        Value window = MakeBitmap(H(), layout, ww, wh);
        window.Call("DrawEllipse", {x - ox, y - oy, w, h, Value::Color(color), true});
        for (int v = 0; v < wh; ++v)
            for (int u = 0; u < ww; ++u) {
                const bool inside = ox + u >= 0 && ox + u < 160 && oy + v >= 0 && oy + v < 120;
                const std::vector<uint32_t> expected =
                    inside ? PixelSamples(H(), world, ox + u, oy + v)
                           : std::vector<uint32_t>(size_t(Record(H(), window)->PixelBytes), 0);
                ASSERT_EQ(PixelSamples(H(), window, u, v), expected)
                    << "ellipse " << x << "," << y << " " << w << "x" << h << " window " << ox << "," << oy << " " << ww
                    << "x" << wh << " pixel " << u << "," << v;
            }
    }
}

TEST_F(Drawing, AntialiasedEllipsesWithNegativeSizesAndHugeOnes) {
    Value bitmap = MakeBitmap(H(), "RGB", 10, 10);
    // Negative sizes reach left and up: the box spans 2 to 8, centre (5,5), so (5,2) and (2,5) are
    // axis points in full white while (3,3) is only partly covered.
    bitmap.Call("DrawEllipse", {8, 8, -6, -6, Value::Color(kWhite), true});
    EXPECT_EQ(bitmap.Call("Pixel", {5, 2}).AsColor(), kWhite);
    EXPECT_EQ(bitmap.Call("Pixel", {2, 5}).AsColor(), kWhite);
    EXPECT_EQ(bitmap.Call("Pixel", {3, 3}).AsColor(), 0x00F0F0F0u);
    // An outline of 2^32 pixels across passes far from a 64 x 48 corner: nothing
    // is drawn, and no step of it is walked.
    Value corner = MakeBitmap(H(), "RGB", 64, 48);
    corner.Call("DrawEllipse", {0, 0, int64_t{4294967294}, int64_t{4294967294}, Value::Color(kWhite), true});
    for (uint8_t byte : AllBytes(H(), corner)) EXPECT_EQ(byte, 0);
}

TEST_F(Drawing, InvalidBitmapsIgnoreDrawing) {
    // A 0 x 0 bitmap is invalid: each drawing call must leave it alone, Crop returns nil and Clone
    // returns another invalid bitmap.
    Value bitmap = H().Make("RawBitmap", 0, 0);
    bitmap.Call("FillRect", {0, 0, 5, 5, Value::Color(kWhite)});
    bitmap.Call("FillRectAlpha", {0, 0, 5, 5, 1});
    bitmap.Call("DrawRect", {0, 0, 5, 5, Value::Color(kWhite)});
    bitmap.Call("DrawLineAntialiased", {0, 0, 5, 5, Value::Color(kWhite)});
    bitmap.Call("DrawEllipse", {0, 0, 5, 5, Value::Color(kWhite), true});
    bitmap.Call("DrawBitmap", {MakeBitmap(H(), "RGB", 2, 2), 0, 0});
    EXPECT_TRUE(bitmap.Call("Crop", {0, 0, 1, 1}).IsNil());
    EXPECT_FALSE(bitmap.Call("Clone", {true}).Get("IsValid").AsBoolean());
}

}  // namespace
