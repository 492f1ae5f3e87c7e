// Binary patches and the patch list: what the release writes, the client applies or refuses.
#include "files/binary_patch.h"

#include <gtest/gtest.h>

#include <random>

#include "launch/bundle_patches.h"
#include "launch/update_plan.h"

namespace {

using Kelmora::ApplyBinaryPatch;
using Kelmora::MakeBinaryPatch;

// The same size and seed give the same bytes on every run. Random bytes hardly compress, so a
// small patch can only come from reusing the base.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(BinaryPatchTest, APatchCostsWhatChangedAndMakesTheTargetExactly) {
  const auto base = Noise(3 << 20, 1);
  auto target = base;
  const auto inserted = Noise(10000, 2);
  target.insert(target.begin() + 1000000, inserted.begin(), inserted.end());
  // Positions here count after the insertion: 2000000 in the target is 1990000 in the base. The
  // target ends up 5000 bytes longer than the base.
  target.erase(target.begin() + 2000000, target.begin() + 2005000);
  const auto patch = MakeBinaryPatch(base, target);
  EXPECT_LT(patch.size(), 16000u) << "about the inserted bytes, not the file";
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(ApplyBinaryPatch(base, patch, target.size(), &out, &error)) << error;
  EXPECT_EQ(out, target);
  // Against a base the patch is not for, the frame's checksum fails or the bytes differ.
  auto other = base;
  // The insertion moves this byte to 1510000 in the target, ahead of the erased stretch, so the
  // target depends on it.
  other[1500000] ^= 1;
  // Emptied so that a match cannot be left over from the first apply.
  out.clear();
  EXPECT_TRUE(!ApplyBinaryPatch(other, patch, target.size(), &out, &error) || out != target);
}

TEST(BinaryPatchTest, DamagedPatchesAreRefusedWithAReason) {
  const auto base = Noise(200000, 3);
  auto target = base;
  target[5000] ^= 0xff;
  const auto patch = MakeBinaryPatch(base, target);
  // max is the largest output the caller accepts; one byte less than the target needs is enough to
  // refuse a good patch.
  struct Case {
    const char* what;
    std::vector<uint8_t> patch;
    uint64_t max;
  };
  std::vector<Case> cases = {
      {"empty", {}, target.size()},
      {"not a frame", Noise(300, 4), target.size()},
      {"truncated", std::vector<uint8_t>(patch.begin(), patch.end() - 3), target.size()},
      {"bytes after the frame", patch, target.size()},
      {"larger than expected", patch, target.size() - 1},
  };
  // Index 3 is the "bytes after the frame" case, which so far holds the good patch. A case
  // inserted ahead of it would shift this index.
  cases[3].patch.push_back(0);
  for (size_t at : {patch.size() / 2, patch.size() - 2}) {
    auto flipped = patch;
    // Changes a single bit, once in the middle of the patch and once next to its end.
    flipped[at] ^= 0x10;
    cases.push_back({"a flipped byte", flipped, target.size()});
  }
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ApplyBinaryPatch(base, c.patch, c.max, &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // A refused patch must leave no partial output behind.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(BundlePatchListTest, ReadsItsOwnTextAndRefusesBrokenLines) {
  const std::string a(32, 'a'), b(32, 'b'), c(32, 'c');
  // The fields run: bundle, digest of the base, digest of the target, size in bytes, and a further
  // digest.
  const std::vector<Kelmora::BundlePatch> list = {{"text/one", a, b, 120, c}, {"ui/main", b, c, 7, a}};
  const auto back = Kelmora::ParseBundlePatches(Kelmora::BundlePatchesText(list));
  ASSERT_EQ(back.size(), 2u);
  // The file name holds the base digest but not the target's, so a bundle has one path for each
  // base.
  EXPECT_EQ(back[0].Path(), "BundlePatches/text/one." + a + ".patch");
  // Name, base and target must all match; otherwise the lookup gives null, as the next two checks
  // show.
  EXPECT_EQ(Kelmora::FindBundlePatch(back, "ui/main", b, c)->bytes, 7);
  EXPECT_EQ(Kelmora::FindBundlePatch(back, "ui/main", a, c), nullptr) << "another base";
  EXPECT_EQ(Kelmora::FindBundlePatch(back, "ui/main", b, a), nullptr) << "another target";
  // Each entry breaks one rule. The last has two lines with the same bundle and base but different
  // targets, which would both claim the same patch path.
  for (const std::string& line : {
           "text/one|" + a + "|" + b + "|120",                                               // a field short
           "../out|" + a + "|" + b + "|120|" + c,                                            // climbs out
           "text/one|" + a + "|" + b + "|12x|" + c,                                          // size
           "text/one|" + a + "|" + b + "|0|" + c,                                            // size
           "text/one|" + std::string(32, 'A') + "|" + b + "|1|" + c,                         // digest case
           "text/one|" + a + "|" + b + "|1|" + c + "\ntext/one|" + a + "|" + c + "|2|" + b,  // repeat
       })
    EXPECT_THROW(Kelmora::ParseBundlePatches(line), Kelmora::ManifestError) << line;
}

}  // namespace
