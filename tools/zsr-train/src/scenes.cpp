/*
 * Draws grey training pictures with cairo and halves pictures by averaging. RenderScene seeds one
 * generator from the scene index and hands it by reference to the background, to two drawing steps
 * and, for some scenes, to the noise. They all consume the same sequence, so adding, removing or
 * reordering one draw changes what follows it in that scene, and with it the fitted tables. Shapes
 * are painted on a cairo surface, while noise is added to the grey bytes copied from it.
 */
#include "scenes.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>

namespace zsr_train {
namespace {

// splitmix64: a small generator whose sequence is the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The state moves by a fixed odd step and the output is a scrambled copy of it. The arithmetic
    // relies on unsigned overflow wrapping modulo 2^64.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
    // at least 0 and always below 1.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Both ends are included: Int(0, 2) gives 0, 1 or 2. hi must not be below lo, since hi = lo -
    // 1 would make the divisor zero.
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t state_;
};

// Text picks from this list by random index, so changing its order or length changes the scenes
// that contain text. Fontconfig substitutes another face for a font that is not installed.
const char* const kFonts[] = {
    "DejaVu Sans",  "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
    "Nimbus Roman", "Nimbus Sans",  "URW Gothic",       "URW Bookman",     "C059",
    "P052"};

void Grey(cairo_t* cr, Random& rnd) {
    const double g = rnd.Unit();
    cairo_set_source_rgb(cr, g, g, g);
}

void Background(cairo_t* cr, Random& rnd, int size) {
    cairo_pattern_t* p = rnd.Unit() < 0.5
                             ? cairo_pattern_create_linear(rnd.Range(0, size), rnd.Range(0, size),
                                                           rnd.Range(0, size), rnd.Range(0, size))
                             : cairo_pattern_create_radial(size / 2.0, size / 2.0, rnd.Range(1, 40),
                                                           rnd.Range(0, size), rnd.Range(0, size),
                                                           rnd.Range(size / 2.0, size * 1.5));
    const double a = rnd.Unit(), b = rnd.Unit();
    cairo_pattern_add_color_stop_rgb(p, 0, a, a, a);
    cairo_pattern_add_color_stop_rgb(p, 1, b, b, b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // The context holds its own reference to the pattern while it is the source, so this drops
    // only the one made here.
    cairo_pattern_destroy(p);
}

void Text(cairo_t* cr, Random& rnd, int size) {
    for (int n = rnd.Int(6, 14); n > 0; --n) {
        // The save and restore pair keeps the shift and rotation of one string from adding to
        // those of the next.
        cairo_save(cr);
        cairo_select_font_face(
            cr, kFonts[rnd.Int(0, int(std::size(kFonts)) - 1)],
            rnd.Unit() < 0.3 ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
            rnd.Unit() < 0.3 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, rnd.Range(7, 90));
        cairo_translate(cr, rnd.Range(0, size), rnd.Range(0, size));
        cairo_rotate(cr, rnd.Unit() < 0.5 ? 0 : rnd.Range(-M_PI, M_PI));
        // Room for the longest string, 20 characters, and its terminating zero.
        char text[24];
        const int len = rnd.Int(3, 20);
        for (int i = 0; i < len; ++i) {
            // Maps 0..25 to lower case, 26..51 to upper case and 52..61 to digits: 30 gives 'A' +
            // 4 = 'E', and 61 gives '9'.
            const int k = rnd.Int(0, 61);
            text[i] = char(k < 26 ? 'a' + k : k < 52 ? 'A' + k - 26 : '0' + k - 52);
        }
        text[len] = 0;
        Grey(cr, rnd);
        cairo_move_to(cr, 0, 0);
        cairo_show_text(cr, text);
        cairo_restore(cr);
    }
}

void Lines(cairo_t* cr, Random& rnd, int size) {
    for (int n = rnd.Int(10, 40); n > 0; --n) {
        Grey(cr, rnd);
        cairo_set_line_width(cr, rnd.Range(0.7, 7));
        // End points may lie up to 20 pixels outside the picture, so some lines run across the
        // border instead of ending inside it.
        cairo_move_to(cr, rnd.Range(-20, size + 20), rnd.Range(-20, size + 20));
        cairo_line_to(cr, rnd.Range(-20, size + 20), rnd.Range(-20, size + 20));
        cairo_stroke(cr);
    }
}

void Shapes(cairo_t* cr, Random& rnd, int size) {
    for (int n = rnd.Int(6, 20); n > 0; --n) {
        Grey(cr, rnd);
        // The radius grows with the scene, from 4 pixels to a quarter of the side: up to 128 at
        // size 512.
        const double cx = rnd.Range(0, size), cy = rnd.Range(0, size), r = rnd.Range(4, size / 4.0);
        switch (rnd.Int(0, 2)) {
            case 0: {  // polygon
                const int corners = rnd.Int(3, 8);
                // Corners sit at equal angles from a random start, each at half to full radius,
                // which makes irregular and sometimes concave outlines.
                const double turn = rnd.Range(0, 2 * M_PI);
                for (int i = 0; i < corners; ++i) {
                    const double a = turn + 2 * M_PI * i / corners, rr = r * rnd.Range(0.5, 1.0);
                    cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
                }
                cairo_close_path(cr);
                cairo_fill(cr);
                break;
            }
            case 1:  // circle or ring
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                if (rnd.Unit() < 0.5) {
                    cairo_fill(cr);
                } else {
                    cairo_set_line_width(cr, rnd.Range(1, 6));
                    cairo_stroke(cr);
                }
                break;
            default:  // curve
                cairo_move_to(cr, cx, cy);
                cairo_curve_to(cr, rnd.Range(0, size), rnd.Range(0, size), rnd.Range(0, size),
                               rnd.Range(0, size), rnd.Range(0, size), rnd.Range(0, size));
                cairo_set_line_width(cr, rnd.Range(0.8, 8));
                cairo_stroke(cr);
                break;
        }
    }
}

void Stripes(cairo_t* cr, Random& rnd, int size) {
    cairo_save(cr);
    cairo_translate(cr, size / 2.0, size / 2.0);
    cairo_rotate(cr, rnd.Range(0, M_PI));
    const double period = rnd.Range(3, 30), duty = rnd.Range(0.2, 0.8);
    Grey(cr, rnd);
    // The origin is now the picture's centre, and a corner is about 0.71 * size away from it. Bars
    // laid from -size to size therefore cover the picture at any rotation. With period 10 and duty
    // 0.3 each bar is 3 wide and the gap 7.
    for (double x = -size; x < size; x += period)
        cairo_rectangle(cr, x, -size, period * duty, 2.0 * size);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Value noise at a random scale, added to the picture.
void Noise(std::vector<uint8_t>& grey, int size, Random& rnd) {
    // Lattice points are cell pixels apart, and blending also reads the point after the pixel's
    // own, hence the two extra. For size 128 and cell 5 the last pixel has 127 / 5 = 25 and reads
    // up to 26, the last index of a grid of 27.
    const int cell = rnd.Int(1, 12), grid = size / cell + 2;
    const double amount = rnd.Range(8, 60);
    std::vector<double> lattice(size_t(grid) * grid);
    for (double& v : lattice) v = rnd.Range(-1, 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fy = double(y) / cell, fx = double(x) / cell;
            const int iy = int(fy), ix = int(fx);
            const double ty = fy - iy, tx = fx - ix;
            auto l = [&](int a, int b) { return lattice[size_t(iy + a) * grid + size_t(ix + b)]; };
            const double v = (l(0, 0) * (1 - tx) + l(0, 1) * tx) * (1 - ty) +
                             (l(1, 0) * (1 - tx) + l(1, 1) * tx) * ty;
            const double p = grey[size_t(y) * size + x] + amount * v;
            // Clamping comes before the conversion, since a value outside 0..255 would wrap around
            // in a byte and turn white into black.
            grey[size_t(y) * size + x] = uint8_t(p < 0 ? 0 : p > 255 ? 255 : std::lround(p));
        }
}

}  // namespace

GreyImage RenderScene(int index, int size) {
    // The seed depends on the index alone, so a scene does not change with how many others were
    // rendered before it.
    Random rnd(0x5EED0000ull + uint64_t(index) * 7919);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    Background(cr, rnd, size);
    // Every scene mixes two kinds, so each kind meets every background.
    const int first = index % 4, second = (index / 4 + 1 + first) % 4;
    for (int kind : {first, second}) {
        switch (kind) {
            case 0:
                Text(cr, rnd, size);
                break;
            case 1:
                Lines(cr, rnd, size);
                break;
            case 2:
                Shapes(cr, rnd, size);
                break;
            default:
                Stripes(cr, rnd, size);
                break;
        }
    }
    // Cairo may still hold pending drawing; flushing is required before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    GreyImage out{size, size, std::vector<uint8_t>(size_t(size) * size)};
    // The pointer belongs to the surface, so the copy below has to finish before the surface is
    // destroyed. Pixels take four bytes and rows are stride bytes apart. Since the sources were
    // set with equal red, green and blue, one colour byte is enough.
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out.pixels[size_t(y) * size + x] = data[size_t(y) * stride + size_t(x) * 4 + 1];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Scenes 2, 5, 8 and so on get noise. It comes last, so it also covers the drawn shapes.
    if (index % 3 == 2) Noise(out.pixels, size, rnd);
    return out;
}

void ReleaseSceneFonts() {
    // Cairo goes first because its cached fonts hold fontconfig objects, which FcFini would
    // otherwise find still in use.
    cairo_debug_reset_static_data();
    FcFini();
}

GreyImage AreaDownscale2x(const GreyImage& image) {
    GreyImage out{image.width / 2, image.height / 2, {}};
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // The sum is at most 4 * 255 = 1020, and (1020 + 2) >> 2 is 255, so the result fits a
            // byte. Adding 2 rounds halves up.
            const int sum = image.at(2 * y, 2 * x) + image.at(2 * y, 2 * x + 1) +
                            image.at(2 * y + 1, 2 * x) + image.at(2 * y + 1, 2 * x + 1);
            out.pixels[size_t(y) * out.width + x] = uint8_t((sum + 2) >> 2);
        }
    return out;
}

}  // namespace zsr_train
