// Writes small PNG files with libpng for tests, in the colour types the reader must convert.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dravvel_test {

struct PngSpec {
    int width = 0, height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<unsigned char> rows;  // packed rows as libpng expects them
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // palette alpha entries
    double gamma = 0.0;                  // 0: no gAMA chunk
    bool interlaced = false;             // Adam7
};

inline bool WritePng(const std::string& path, const PngSpec& spec)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
    if (spec.gamma > 0.0) png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    const size_t rowBytes = spec.rows.size() / size_t(spec.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y) rows.push_back(const_cast<png_bytep>(&spec.rows[size_t(y) * rowBytes]));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// An RGBA image, rows top to bottom.
inline bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.rows = rgba;
    return WritePng(path, spec);
}

}  // namespace dravvel_test
