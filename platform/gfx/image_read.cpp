/*
 * Recognises PNG, JPEG and GIF data by its first bytes and decodes it from memory into RGBA rows,
 * top row first. Each decoder sets up a job that owns the library handle, reads the header, puts
 * the claimed size to the limits, allocates the pixels and only then reads rows. PNG and JPEG are
 * split in two: the outer function owns the job and words the failure, while the inner one holds
 * the setjmp that library errors jump back to. giflib returns error codes instead, so the GIF path
 * is ordinary control flow.
 */
#include "platform/gfx/image_read.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace gfx {
namespace {

// Returns false in every case, so a caller can fail with one return statement; error may be null.
bool Fail(std::string* error, const char* what) {
  if (error) *error = std::string("cannot decode picture: ") + what;
  return false;
}

// Also words a refusal by the admit callback, so a picture within the side and pixel limits can
// end here because of its cost.
bool TooLarge(std::string* error, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return Fail(error, "empty picture");
  char what[96];
  std::snprintf(what, sizeof what, "%llux%llu is too large", static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height));
  return Fail(error, what);
}

// Sizes the output; false when the memory cannot be had.
bool AllocatePixels(DecodedImage* out, uint32_t width, uint32_t height) {
  out->pixels.width = width;
  out->pixels.height = height;
  try {
    // The zero fill matters to GIF: pixels that the frame does not draw stay transparent black.
    out->pixels.rgba.assign(size_t(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    // A failed assign leaves the earlier contents in place, so they are released here.
    out->pixels.rgba.clear();
    out->pixels.rgba.shrink_to_fit();
    return false;
  }
  return true;
}

// --- PNG ---------------------------------------------------------------------
// libpng reports errors by jumping back to the setjmp in RunPng. Everything
// with a destructor lives in the job, outside the frame the jump returns to.

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // The unread rest of the file; PngRead moves both fields together.
  const uint8_t* cursor = nullptr;
  size_t left = 0;
  char message[128] = "";
  // Set just before RunPng returns false, so that DecodePng can choose the message; with neither
  // set, the text in message is used.
  bool tooLarge = false, noMemory = false;
  uint32_t width = 0, height = 0;
  // Destroying the read struct frees info with it. png is null when creating it failed, and info
  // may be null on its own.
  ~PngJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// libpng does not allow its error handler to return. The text is copied, cut to 127 characters,
// because the jump abandons the stack frames that may hold it.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

// Given no handler, libpng would print its warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// libpng has no notion of a short read: the callback delivers all n bytes or raises an error. With
// 3 bytes left and 8 asked for, it jumps back to RunPng without copying anything.
void PngRead(png_structp png, png_bytep data, size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->left) png_error(png, "the file ends inside the picture");
  std::memcpy(data, job->cursor, n);
  job->cursor += n;
  job->left -= n;
}

bool RunPng(PngJob& job, const DecodeLimits& limits, DecodedImage* out) {
  png_structp png = job.png;
  png_infop info = job.info;
  // Comes before the other libpng calls here, since nearly all of them may jump. Nothing local is
  // read after the jump, so locals changed in between need not be volatile.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &job, PngRead);
  // A side over maxSide already fails inside png_read_info, with libpng's own message; Admit below
  // adds the pixel count and the cost.
  png_set_user_limits(png, limits.maxSide, limits.maxSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  job.width = width;
  job.height = height;
  // Beside the pixels: libpng's two rows.
  if (!limits.Admit(width, height, uint64_t(width) * 16)) {
    job.tooLarge = true;
    return false;
  }
  const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // A single transparent colour in a gray or RGB file does not count here, though its pixels do
  // get alpha 0 below.
  out->hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || (type == PNG_COLOR_TYPE_PALETTE && transparentColour);
  // From here to the filler, every colour type is brought to 8-bit RGBA. A 2-bit gray file without
  // tRNS, for example, is widened to 8 bits, tripled to RGB and given an alpha byte of 255.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparentColour) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  // Palette files have the colour bit set too, so only gray and gray with alpha are tripled.
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  // Only when nothing else supplies a fourth byte: tRNS has already been turned into alpha above.
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparentColour) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // 7 passes for an interlaced file, otherwise 1. It has to be requested before
  // png_read_update_info, which fixes the output layout.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // png_read_row writes this many bytes at each row pointer, so a row 100 pixels wide must be
  // exactly 400 bytes or it would overrun its place in the buffer.
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");
  if (!AllocatePixels(out, width, height)) {
    job.noMemory = true;
    return false;
  }
  // Row by row, every pass of an interlaced file, as png_read_image does.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      if (y % DecodeLimits::kRowsPerCancelCheck == 0 && limits.Cancelled()) png_error(png, "called off");
      // Each pass fills in only its own pixels, so all passes must go over the same buffer with
      // the earlier results still in it.
      png_read_row(png, out->pixels.rgba.data() + size_t(y) * width * 4, nullptr);
    }
  return true;
}

// --- JPEG --------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  const DecodeLimits* limits = nullptr;  // for the progress monitor
};

// Lives in DecodeJpeg, so a jump into RunJpeg leaves it intact for the message and the destructor.
// libjpeg keeps pointers to err and progress, so a job must not be moved or copied once it is
// running.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  bool tooLarge = false, noMemory = false;
  uint32_t width = 0, height = 0;
  JpegJob() {
    // Zeroed, so that destroying a struct that was never created is harmless.
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    err.message[0] = '\0';
  }
  ~JpegJob() { jpeg_destroy_decompress(&cinfo); }
};

// libjpeg's default handler would end the process; this one keeps the formatted message and jumps
// back to RunJpeg.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (damaged but decodable data) are not worth a line each.
void JpegQuiet(j_common_ptr) {}

// Also asked between rows of blocks while a multi-scan file's scans are read
// (all of them before the first row comes out): a load called off ends here.
void JpegCountScans(j_common_ptr cinfo) {
  // Compressors share this callback type; the cast to a decompressor below depends on this check.
  if (!cinfo->is_decompressor) return;
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  if (e->limits && e->limits->Cancelled()) {
    std::snprintf(e->message, sizeof e->message, "called off");
    std::longjmp(e->jump, 1);
  }
  // A scan of few bytes can still cost a walk over the whole picture, so the file's size does not
  // bound the work; the scan count does. Exactly kMaxJpegScans scans pass, one more fails.
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
  std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxJpegScans);
  std::longjmp(e->jump, 1);
}

// Adobe's inverted CMYK (and YCCK, which libjpeg turns into it) to RGB, in
// place: each colour channel scaled by K.
void CmykToRgba(std::vector<uint8_t>& px) {
  // x * k / 255, rounded, without a division. For x = 200 and k = 128, t is 25728, and (25728 +
  // 100) >> 8 gives 100; 255 with 255 gives 255.
  auto scale = [](unsigned x, unsigned k) {
    unsigned t = x * k + 128;
    return uint8_t((t + (t >> 8)) >> 8);
  };
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    // Read before the alpha write below replaces it. The values are inverted, so K = 255 leaves
    // the colours alone and K = 0 gives black.
    const unsigned k = px[i + 3];
    px[i] = scale(px[i], k);
    px[i + 1] = scale(px[i + 1], k);
    px[i + 2] = scale(px[i + 2], k);
    px[i + 3] = 255;
  }
}

// What libjpeg allocates for a picture, from its header: a multi-scan
// (progressive) file keeps every coefficient block of every component (128
// bytes a block, rows and columns rounded up to the sampling factors); any
// file needs some rows of samples per component, given a generous share.
uint64_t JpegWorkBytes(j_decompress_ptr cinfo) {
  uint64_t bytes = (4u << 20) + uint64_t(cinfo->image_width) * uint64_t(std::max(cinfo->num_components, 1)) * 64;
  if (!jpeg_has_multiple_scans(cinfo)) return bytes;
  // The block counts come from jpeg_read_header, which must have run. A 1000x1000 file with 2x2
  // luma sampling has 125x125 luma blocks, rounded up to 126x126, and 63x63 for each chroma
  // component: 3048192 bytes in all.
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    const uint64_t h = uint64_t(std::max(c.h_samp_factor, 1)), v = uint64_t(std::max(c.v_samp_factor, 1));
    const uint64_t across = (uint64_t(c.width_in_blocks) + h - 1) / h * h;
    const uint64_t down = (uint64_t(c.height_in_blocks) + v - 1) / v * v;
    bytes += across * down * sizeof(JBLOCK);
  }
  return bytes;
}

bool RunJpeg(JpegJob& job, std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out) {
  j_decompress_ptr cinfo = &job.cinfo;
  // The error manager has to be in place before jpeg_create_decompress, which can itself report an
  // error.
  cinfo->err = jpeg_std_error(&job.err.mgr);
  job.err.mgr.error_exit = JpegErrorExit;
  job.err.mgr.output_message = JpegQuiet;
  job.err.limits = &limits;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(cinfo);
  // Set after creation, because jpeg_create_decompress clears the struct apart from err and
  // client_data.
  job.progress.progress_monitor = JpegCountScans;
  cinfo->progress = &job.progress;
  // The bytes are not copied, so they must outlive the decoding.
  jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  job.width = cinfo->image_width;
  job.height = cinfo->image_height;
  const uint64_t work = JpegWorkBytes(cinfo);
  if (!limits.Admit(cinfo->image_width, cinfo->image_height, work)) {
    job.tooLarge = true;
    return false;
  }
  // libjpeg keeps its whole-picture arrays within what was admitted: a file
  // that would need more than its header said fails instead.
  cinfo->mem->max_memory_to_use = long(std::min<uint64_t>(work, uint64_t(LONG_MAX)));
  // libjpeg does not convert CMYK to RGB, so such files come out as CMYK and CmykToRgba finishes
  // them. JCS_EXT_RGBA is a libjpeg-turbo extension that fills alpha with 255.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  const uint32_t width = cinfo->output_width, height = cinfo->output_height;
  // Both output layouts take four bytes a pixel, which lets CMYK rows go straight into the RGBA
  // buffer.
  if (cinfo->output_components != 4 || width != job.width || height != job.height) {
    std::snprintf(job.err.message, sizeof job.err.message, "unexpected output layout");
    return false;
  }
  if (!AllocatePixels(out, width, height)) {
    job.noMemory = true;
    return false;
  }
  while (cinfo->output_scanline < height) {
    if (cinfo->output_scanline % DecodeLimits::kRowsPerCancelCheck == 0 && limits.Cancelled()) {
      std::snprintf(job.err.message, sizeof job.err.message, "called off");
      return false;
    }
    JSAMPROW row = out->pixels.rgba.data() + size_t(cinfo->output_scanline) * width * 4;
    // output_scanline advances only when a row is delivered, so without this check a call that
    // yields nothing would repeat forever.
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      std::snprintf(job.err.message, sizeof job.err.message, "no scanline");
      return false;
    }
  }
  // What follows the last scanline (more markers, trailing bytes) is not read.
  jpeg_abort_decompress(cinfo);
  if (cmyk) CmykToRgba(out->pixels.rgba);
  out->hasAlpha = false;
  return true;
}

// --- GIF ---------------------------------------------------------------------

struct GifJob {
  GifFileType* gif = nullptr;
  const uint8_t* cursor = nullptr;
  size_t left = 0;
  ~GifJob() {
    int ignored = 0;
    if (gif) DGifCloseFile(gif, &ignored);
  }
};

// Unlike PngRead this may return fewer bytes than asked; giflib compares the count and reports the
// error itself.
int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* job = static_cast<GifJob*>(gif->UserData);
  const size_t k = n <= 0 ? 0 : std::min(size_t(n), job->left);
  std::memcpy(out, job->cursor, k);
  job->cursor += k;
  job->left -= k;
  return int(k);
}

bool GifFail(std::string* error, int code) {
  const char* text = GifErrorString(code);
  return Fail(error, text ? text : "damaged GIF");
}

bool DecodeGifFrame(GifFileType* gif, int transparent, const DecodeLimits& limits, DecodedImage* out,
                    std::string* error) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFail(error, gif->Error);
  const GifImageDesc& d = gif->Image;
  if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0) return Fail(error, "bad frame");
  uint64_t width = uint64_t(gif->SWidth > 0 ? gif->SWidth : 0), height = uint64_t(gif->SHeight > 0 ? gif->SHeight : 0);
  // Without a usable screen size the canvas reaches just to the frame's far edges: Left 10 and
  // Width 100 give 110. Both sides are replaced even if only one was zero.
  if (width == 0 || height == 0) {
    width = uint64_t(d.Left) + uint64_t(d.Width);
    height = uint64_t(d.Top) + uint64_t(d.Height);
  }
  // The frame may be larger than the screen, and its width sizes the line buffer, so it is checked
  // by itself. Allow is used so that admit is asked once, for the canvas.
  if (!limits.Allow(uint64_t(d.Width), uint64_t(d.Height))) return TooLarge(error, uint64_t(d.Width), uint64_t(d.Height));
  if (!limits.Admit(width, height, uint64_t(d.Width))) return TooLarge(error, width, height);
  // The frame's own colour table takes precedence over the global one.
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || map->ColorCount <= 0) return Fail(error, "GIF without a colour table");
  if (!AllocatePixels(out, uint32_t(width), uint32_t(height))) return Fail(error, "out of memory");
  std::vector<GifPixelType> line;
  try {
    line.resize(size_t(d.Width));
  } catch (const std::bad_alloc&) {
    return Fail(error, "out of memory");
  }
  // Interlaced frames store every 8th row from 0, every 8th from 4, every
  // 4th from 2, then every 2nd from 1.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int row = start; row < d.Height; row += step) {
      // Every step divides 64, so each pass meets its start value again every 64 rows: pass 1 asks
      // at rows 4, 68 and 132. Comparing with 0 would never match in the later passes.
      if (row % int(DecodeLimits::kRowsPerCancelCheck) == start && limits.Cancelled()) return Fail(error, "called off");
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return GifFail(error, gif->Error);
      const uint64_t y = uint64_t(d.Top) + uint64_t(row);
      // Skipped only after the line was read, because the compressed rows follow one another in
      // the stream.
      if (y >= height) continue;
      for (int x = 0; x < d.Width; ++x) {
        const uint64_t px = uint64_t(d.Left) + uint64_t(x);
        if (px >= width) break;
        const int index = line[size_t(x)];
        // transparent is -1 when there is none, which no index equals. A skipped pixel keeps its
        // zero alpha.
        if (index == transparent) continue;
        uint8_t* o = &out->pixels.rgba[(y * width + px) * 4];
        // An index past the table, such as 7 with 4 colours, leaves the zeroed colour and so
        // becomes opaque black.
        if (index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          o[0] = c.Red;
          o[1] = c.Green;
          o[2] = c.Blue;
        }
        o[3] = 255;
      }
    }
  }
  const bool covers = d.Left == 0 && d.Top == 0 && uint64_t(d.Width) >= width && uint64_t(d.Height) >= height;
  // A declared transparent index counts even if no pixel uses it; so does a frame that leaves part
  // of the canvas bare.
  out->hasAlpha = transparent >= 0 || !covers;
  return true;
}

}  // namespace

bool IsPng(std::span<const uint8_t> b) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

bool IsJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

bool IsGif(std::span<const uint8_t> b) {
  return b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}

bool DecodePng(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  PngJob job;
  job.cursor = bytes.data();
  job.left = bytes.size();
  // The job is the error pointer that PngError gets back, so it must stay at this address while
  // png lives.
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) return Fail(error, "out of memory");
  if (RunPng(job, limits, out)) return true;
  if (job.tooLarge) return TooLarge(error, job.width, job.height);
  if (job.noMemory) return Fail(error, "out of memory");
  return Fail(error, job.message);
}

bool DecodeJpeg(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  JpegJob job;
  if (RunJpeg(job, bytes, limits, out)) return true;
  if (job.tooLarge) return TooLarge(error, job.width, job.height);
  if (job.noMemory) return Fail(error, "out of memory");
  return Fail(error, job.err.message);
}

bool DecodeGif(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  GifJob job;
  job.cursor = bytes.data();
  job.left = bytes.size();
  int code = 0;
  // DGifOpen reads the file header at once through GifRead, so cursor and left are set beforehand.
  job.gif = DGifOpen(&job, GifRead, &code);
  if (!job.gif) return GifFail(error, code);
  int transparent = -1;  // from the graphic control block before the frame
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(job.gif, &type) == GIF_ERROR) return GifFail(error, job.gif->Error);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        // Decoding ends with the first frame; later ones are not read.
        return DecodeGifFrame(job.gif, transparent, limits, out, error);
      case EXTENSION_RECORD_TYPE: {
        int function = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(job.gif, &function, &block) == GIF_ERROR) return GifFail(error, job.gif->Error);
        if (block && function == GRAPHICS_EXT_FUNC_CODE) {
          GraphicsControlBlock gcb;
          // giflib gives -1 when the block declares no transparent colour, the same value as the
          // start. With several control blocks, the last one before the frame decides.
          if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        }
        // The remaining sub-blocks must be drained, or the next record type would be read from the
        // middle of extension data.
        while (block) {
          if (DGifGetExtensionNext(job.gif, &block) == GIF_ERROR) return GifFail(error, job.gif->Error);
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return Fail(error, "GIF without a picture");
      default:
        return Fail(error, "damaged GIF");
    }
  }
}

}  // namespace gfx
