/*
 * Makes and applies zstd frames that use the old file as a prefix. Both sides size the window with
 * WindowLogFor from the base and target lengths, and both must be given the same base bytes.
 * MakeBinaryPatch throws on failure, while ApplyBinaryPatch returns false with a message and
 * checks the frame's header and extent before it decompresses.
 */
#include "files/binary_patch.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Kelmora {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The smallest window that holds the base and the target, so every match in the base is reachable.
int WindowLogFor(uint64_t bytes) {
  const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  // Counts up to the first power of two that is large enough: 3,000,000 + 1,000,000 bytes give 22,
  // since 2^21 is 2,097,152 and 2^22 is 4,194,304. Larger inputs stop at the library's upper
  // bound.
  int log = bounds.lowerBound;
  while (log < bounds.upperBound && (uint64_t{1} << log) < bytes) ++log;
  return log;
}

// Level 19 for small files; large ones go faster, the long-distance matcher still finds the base.
int LevelFor(uint64_t bytes) { return bytes <= (8u << 20) ? 19 : 12; }

}  // namespace

std::vector<uint8_t> MakeBinaryPatch(std::span<const uint8_t> base, std::span<const uint8_t> target) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> c(ZSTD_createCCtx());
  if (!c) throw std::runtime_error("binary patch: out of memory");
  // Turns a refused parameter into an exception. Of those set below, the content size flag matters
  // to ApplyBinaryPatch, which rejects a frame that does not announce its size.
  auto set = [&](ZSTD_cParameter p, int v) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), p, v)))
      throw std::runtime_error("binary patch: the compressor refused a parameter");
  };
  set(ZSTD_c_compressionLevel, LevelFor(target.size()));
  set(ZSTD_c_windowLog, WindowLogFor(base.size() + target.size()));
  set(ZSTD_c_enableLongDistanceMatching, 1);
  set(ZSTD_c_checksumFlag, 1);
  set(ZSTD_c_contentSizeFlag, 1);
  // zstd keeps a reference, not a copy, and uses it for the next frame only, so the base must stay
  // alive until ZSTD_compress2 returns.
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(c.get(), base.data(), base.size())))
    throw std::runtime_error("binary patch: the compressor refused the base");
  // The worst-case size, so the single call below has room even for data that does not compress;
  // the excess is cut off afterwards.
  std::vector<uint8_t> out(ZSTD_compressBound(target.size()));
  const size_t n = ZSTD_compress2(c.get(), out.data(), out.size(), target.data(), target.size());
  if (ZSTD_isError(n)) throw std::runtime_error(std::string("binary patch: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

bool ApplyBinaryPatch(std::span<const uint8_t> base, std::span<const uint8_t> patch, uint64_t max_output,
                      std::vector<uint8_t>* out, std::string* error) {
  const unsigned long long size = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) {
    *error = "the patch is not one frame of known size";
    return false;
  }
  if (size > max_output) {
    *error = "the patch would make " + std::to_string(size) + " bytes, more than the " +
             std::to_string(max_output) + " expected";
    return false;
  }
  // Finds the end of the frame without decompressing it. A result below the patch size means extra
  // bytes follow; an error means the frame is incomplete or malformed.
  const size_t frame = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
  if (ZSTD_isError(frame) || frame != patch.size()) {
    *error = "the patch is truncated or has bytes after its frame";
    return false;
  }
  std::unique_ptr<ZSTD_DCtx, DCtxFree> d(ZSTD_createDCtx());
  if (!d) {
    *error = "out of memory";
    return false;
  }
  // The window a genuine patch needs, and no more: a forged header cannot ask for gigabytes.
  ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, WindowLogFor(base.size() + size));
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(d.get(), base.data(), base.size()))) {
    *error = "the base was refused";
    return false;
  }
  // The refusals above leave the caller's vector untouched; failures from here on clear it, so
  // partial output is not handed back.
  out->assign(static_cast<size_t>(size), 0);
  ZSTD_inBuffer in{patch.data(), patch.size(), 0};
  ZSTD_outBuffer o{out->data(), out->size(), 0};
  // Any nonzero value starts the loop. ZSTD_decompressStream returns 0 once the frame is fully
  // decoded and flushed.
  size_t left = 1;
  while (left != 0) {
    const size_t before_in = in.pos, before_out = o.pos;
    left = ZSTD_decompressStream(d.get(), &o, &in);
    if (ZSTD_isError(left)) {
      *error = std::string("the patch does not apply: ") + ZSTD_getErrorName(left);
      out->clear();
      return false;
    }
    // A call that neither reads nor writes would repeat forever, so it ends the loop as an error.
    if (left != 0 && in.pos == before_in && o.pos == before_out) {
      *error = "the patch ends before its frame";
      out->clear();
      return false;
    }
  }
  if (o.pos != size) {
    *error = "the patch made fewer bytes than it announced";
    out->clear();
    return false;
  }
  return true;
}

}  // namespace Kelmora
