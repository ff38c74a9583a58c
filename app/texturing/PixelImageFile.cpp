// File input and output of PixelImage: PNG through libpng, everything else through OpenCV.
#include "texturing/PixelImage.h"

#include "debuglog/DebugLog.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Largest image read: 2^28 pixels (1 GB as RGBA), as the PGM readers; 65536 pixels a side.
constexpr png_uint_32 kMaxPngSide = 1u << 16;
// Checked after the header is read, in 64-bit arithmetic, because the side limit alone still
// allows 2^32 pixels.
constexpr unsigned long long kMaxPngPixels = 1ull << 28;
// Largest ancillary chunk kept in memory, and how many of them.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxPngChunkCount = 128;
// Ancillary chunks the loader does not use: skipped unread, whatever length they claim.
constexpr png_byte kSkippedChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                       's', 'P', 'L', 'T', 0, 'i', 'C', 'C', 'P', 0, 'e', 'X', 'I', 'f', 0,
                                       'h', 'I', 'S', 'T', 0, 'p', 'C', 'A', 'L', 0, 's', 'C', 'A', 'L', 0,
                                       't', 'I', 'M', 'E', 0, 'p', 'H', 'Y', 's', 0, 'o', 'F', 'F', 's', 0};

// Holds the open file and the setjmp target that PngError jumps back to. The callbacks reach it
// through the pointer given when the struct is created.
struct PngReadState {
    FILE* file = nullptr;
    std::jmp_buf jump;
};

// libpng requires its error callback not to return. This one jumps to the setjmp in ReadPngFile,
// which cleans up and returns false.
void PngError(png_structp png, png_const_charp message)
{
    dravvel::DebugLog("PNG error: %s\n", message);
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp message) { dravvel::DebugLog("PNG warning: %s\n", message); }

// A short read is raised as a libpng error, so truncated files end in the same jump. The state
// comes from the error pointer, which ReadPngFile sets to the same object as the read pointer.
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    if (std::fread(data, 1, length, state->file) != length) png_error(png, "Read Error");
}

struct PngResult {
    unsigned width = 0, height = 0, channels = 0;
    std::vector<uint8_t> bytes;
};

// Everything the jump can skip is plain data owned through `state`, `rows` and `image`,
// released on both paths below.
bool ReadPngFile(const char* path, PngResult& result)
{
    PngReadState state;
    state.file = std::fopen(path, "rb");
    if (!state.file) return false;

    unsigned char signature[8];
    // Reads and checks the signature before any libpng struct exists; png_set_sig_bytes below
    // tells libpng these 8 bytes are already consumed.
    if (std::fread(signature, 1, 8, state.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(state.file);
        return false;
    }
    // The library's own version string: a mismatching one makes creation fail.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) {
        std::fclose(state.file);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // These are volatile because they are assigned after setjmp and read on the jump path, where
    // non-volatile locals changed in between have indeterminate values.
    png_bytep volatile image = nullptr;
    png_bytepp volatile rows = nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(state.file);
        return false;
    }
    // Nonzero when PngError jumps back. image and rows are still null when the failure comes
    // before their allocation, and freeing null does nothing.
    if (setjmp(state.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        std::free(image);
        std::fclose(state.file);
        return false;
    }
    png_set_read_fn(png, &state, PngRead);
    png_set_sig_bytes(png, 8);
    // Larger sides make png_read_info fail through PngError.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngChunkCount);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // The first call drops every unknown chunk and this one the listed ancillary chunks. Each
    // entry is four letters and a terminating zero, hence the byte count divided by 5.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, int(sizeof(kSkippedChunks) / 5));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (static_cast<unsigned long long>(width) * height > kMaxPngPixels) png_error(png, "image too large");
    // These transformations leave 8-bit samples in 3 or 4 channels. They strip 16-bit samples,
    // expand palettes and low bit depths, turn transparency into alpha and turn grey into RGB.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (bitDepth < 8) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    double gamma = 0.0;
    // Corrects files that state their own gamma for a display gamma of 2.2.
    if (png_get_gAMA(png, info, &gamma)) png_set_gamma(png, 2.2, gamma);
    png_set_interlace_handling(png);
    // Applies the transformations to info. IHDR is read again for the transformed size and depth.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    const size_t rowBytes = png_get_rowbytes(png, info);
    const unsigned channels = png_get_channels(png, info);
    image = static_cast<png_bytep>(std::malloc(rowBytes * height));
    if (!image) png_error(png, "Visual PNG: out of memory");
    rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "Visual PNG: out of memory");
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = image + i * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    result.width = width;
    result.height = height;
    result.channels = channels;
    // Copies rows into a tightly packed buffer, width x channels bytes each, leaving out any row
    // padding.
    result.bytes.resize(size_t(width) * height * channels);
    for (png_uint_32 i = 0; i < height; ++i)
        std::memcpy(&result.bytes[size_t(i) * width * channels], rows[i], size_t(width) * channels);

    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    std::free(image);
    std::fclose(state.file);
    return true;
}

}  // namespace

bool PixelImage::Load(const std::string& path)
{
    // The extension test is a case-sensitive search anywhere in the path.
    const bool ok = path.find(".png") != std::string::npos ? LoadPng(path) : LoadOther(path);
    if (!ok) {
        m_width = m_height = m_channels = 0;
        m_pixels.clear();
        dravvel::DebugLog("PixelImage: cannot read %s\n", path.c_str());
    }
    return ok;
}

bool PixelImage::LoadPng(const std::string& path)
{
    PngResult result;
    // Refuses results with fewer than 3 channels. A 4-channel result keeps its alpha, since the
    // identity map and no added channel pass it through.
    if (!ReadPngFile(path.c_str(), result) || result.channels < 3) return false;
    static const unsigned identity[3] = {0, 1, 2};
    SetFromBytes(result.width, result.height, result.channels, result.bytes.data(), identity, false);
    return true;
}

bool PixelImage::LoadOther(const std::string& path)
{
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        dravvel::DebugLog("OpenCV: %s\n", e.what());
        return false;
    }
    // IMREAD_COLOR yields 8-bit BGR. A non-continuous Mat is cloned so all rows form one block for
    // the single source pointer of SetFromBytes.
    if (image.empty() || image.type() != CV_8UC3) return false;
    if (!image.isContinuous()) image = image.clone();
    static const unsigned bgrToRgb[3] = {2, 1, 0};
    SetFromBytes(unsigned(image.cols), unsigned(image.rows), 3, image.ptr<uint8_t>(0), bgrToRgb, false);
    return true;
}

bool PixelImage::Save(const std::string& path) const
{
    if (m_pixels.empty()) return false;
    const PixelImage* source = this;
    PixelImage expanded;
    // 1- and 2-channel images are widened on a copy. New channels copy channel 0, so grey stays
    // grey.
    if (m_channels < 3) {
        expanded = *this;
        expanded.ExpandChannels(3);
        source = &expanded;
    }
    // PNG keeps the alpha of 4-channel images (transparent texels of textures made in memory).
    const bool alpha = m_channels == 4 && path.find(".png") != std::string::npos;
    const unsigned channels = alpha ? 4 : 3;
    try {
        // OpenCV reports a failed allocation by throwing.
        cv::Mat image(int(m_height), int(m_width), alpha ? CV_8UC4 : CV_8UC3);
        if (image.empty()) return false;
        for (unsigned y = 0; y < m_height; ++y) {
            uint8_t* row = image.ptr<uint8_t>(int(y));
            for (unsigned x = 0; x < m_width; ++x) {
                const uint8_t* p = source->Pixel(x, y);
                uint8_t* q = row + std::size_t(channels) * x;
                // OpenCV stores pixels as BGR(A), so R and B are swapped on the way out.
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                if (alpha) q[3] = p[3];
            }
        }
        // imwrite chooses the format from the path's extension and returns false when it cannot
        // write.
        return cv::imwrite(path, image);
    } catch (const cv::Exception& e) {
        dravvel::DebugLog("OpenCV: %s\n", e.what());
        return false;
    }
}
