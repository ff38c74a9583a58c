// Writes small PNG files with libpng for tests, in the colour types the reader must convert.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dravvel_test {

// Describes one PNG to write. The defaults are 8-bit RGB with no palette, no tRNS, no gAMA and no
// interlacing.
struct PngLayout {
    int width = 0, height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<unsigned char> rows;  // packed rows as libpng expects them
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // palette alpha entries
    double gamma = 0.0;                  // 0: no gAMA chunk
    bool interlaced = false;             // Adam7
};

inline bool WritePng(const std::string& path, const PngLayout& layout)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, where the structs and the file are
    // released and false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), int(layout.transparency.size()), nullptr);
    if (layout.gamma > 0.0) png_set_gAMA(png, info, layout.gamma);
    png_write_info(png, info);
    // Row length is the packed byte count divided evenly by the height: 6 bytes for a 3×2 8-bit
    // grey image give 3 per row. Rows must already be padded to whole bytes.
    const size_t rowBytes = layout.rows.size() / size_t(layout.height);
    std::vector<png_bytep> rows;
    // libpng takes non-const row pointers but only reads through them while writing.
    for (int y = 0; y < layout.height; ++y) rows.push_back(const_cast<png_bytep>(&layout.rows[size_t(y) * rowBytes]));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// An RGBA image, rows top to bottom.
inline bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    layout.rows = rgba;
    return WritePng(path, layout);
}

}  // namespace dravvel_test
