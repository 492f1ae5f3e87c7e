// Bundle patches as a download hands them over: whatever the bytes, applying one to the installed
// bundle either is refused with a reason or makes at most the expected number of bytes, and the
// genuine patch makes exactly the new bundle. Inputs starting with an odd byte are edits to the
// genuine patch (pairs of a position and a byte to mix in, then a length to cut it to), so the
// fuzzer explores damaged patches that still look like one; the others are taken as a patch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/binary_patch.h"
#include "fuzz_input.h"

namespace {

using fuzzsupport::Broken;

std::vector<uint8_t> g_base, g_target, g_patch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_base.resize(48 * 1024);
  uint32_t x = 12345;
  for (auto& b : g_base) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  g_target = g_base;
  for (size_t i = 20000; i < 20300; ++i) g_target[i] ^= 0x5a;
  g_target.insert(g_target.begin() + 30000, g_base.begin(), g_base.begin() + 700);
  g_patch = Kelmora::MakeBinaryPatch(g_base, g_target);
  std::vector<uint8_t> out;
  std::string error;
  if (!Kelmora::ApplyBinaryPatch(g_base, g_patch, g_target.size(), &out, &error) || out != g_target)
    Broken("the genuine patch does not make the target: " + error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> patch;
  if (size > 0 && (data[0] & 1)) {
    patch = g_patch;
    size_t i = 1;
    for (; i + 3 <= size; i += 3) patch[(data[i] | data[i + 1] << 8) % patch.size()] ^= data[i + 2];
    if (i < size) patch.resize(patch.size() * data[i] / 256);
  } else if (size > 0) {
    patch.assign(data + 1, data + size);
  }
  const uint64_t max_output = g_target.size() + 4096;
  std::vector<uint8_t> out;
  std::string error;
  const bool ok = Kelmora::ApplyBinaryPatch(g_base, patch, max_output, &out, &error);
  if (ok && out.size() > max_output) Broken("a patch made more than the expected bytes");
  if (!ok && error.empty()) Broken("a refusal without reason");
  if (!ok && !out.empty()) Broken("a refused patch left output");
  return 0;
}
