/*
 * Checks the bundle format from both ends: what BundleWriter serialises, BundleReader must return
 * unchanged, and damaged bytes must raise BundleError. The tests share one small sample, which
 * they cut short, alter byte by byte or write to disk. Errors may come when the bundle is opened
 * or when an entry is read, so callers have to expect them at both points.
 */
#include "engine/assets/bundle_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/bytes.h"
#include "support/temp_dir.h"

using namespace engine;

namespace {

using testsupport::Bytes;

std::vector<uint8_t> Sample() {
  BundleWriter w;
  w.Add("Window", AssetKind::Template, Bytes("{\"name\":\"Window\"}"));
  w.Add("icon", AssetKind::Texture, Bytes("not really a png"));
  // The same name as the texture but another kind. An entry is identified by name and kind
  // together, so both are kept.
  w.Add("icon", AssetKind::Sprite, Bytes("{}"));
  w.Add("intro", AssetKind::Text, Bytes("hello"));
  return w.Serialize();
}

BundleReader Open(std::vector<uint8_t> bytes) {
  return BundleReader(ByteSource::FromBytes(std::move(bytes)), "sample");
}

}  // namespace

TEST(BundleFile, RoundTripsEntriesByNameAndKind) {
  BundleReader r = Open(Sample());
  ASSERT_EQ(r.entries().size(), 4u);
  AssetKind sprite = AssetKind::Sprite, text = AssetKind::Text;
  const BundleEntry* e = r.Find("icon", &sprite);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, AssetKind::Sprite);
  EXPECT_EQ(r.Read(*e), Bytes("{}"));
  EXPECT_EQ(r.Read(*r.Find("intro")), Bytes("hello"));
  // The name exists but not as a sprite, so the lookup gives null and not the text entry.
  EXPECT_EQ(r.Find("intro", &sprite), nullptr);
  EXPECT_EQ(r.Find("missing", &text), nullptr);
  // Every payload starts on a multiple of 16 bytes, which is why there can be padding between
  // payloads.
  for (const auto& entry : r.entries()) EXPECT_EQ(entry.offset % 16, 0u) << entry.name;
}

TEST(BundleFile, OutputDoesNotDependOnAddOrder) {
  BundleWriter w;
  w.Add("intro", AssetKind::Text, Bytes("hello"));
  w.Add("icon", AssetKind::Sprite, Bytes("{}"));
  w.Add("Window", AssetKind::Template, Bytes("{\"name\":\"Window\"}"));
  w.Add("icon", AssetKind::Texture, Bytes("not really a png"));
  EXPECT_EQ(w.Serialize(), Sample());
  // The same name and kind a second time is refused, even with different contents.
  EXPECT_THROW(w.Add("intro", AssetKind::Text, {}), BundleError);
}

TEST(BundleFile, EveryTruncationIsRefusedAtOpen) {
  auto bytes = Sample();
  // Runs from an empty buffer to one byte short of the whole; the full length is left out because
  // it is valid.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    EXPECT_THROW(Open(cut), BundleError) << "cut at " << n;
  }
}

// A flipped byte is caught when the bundle opens or when the damaged asset is read; never is a
// damaged payload handed out.
TEST(BundleFile, EveryFlippedByteIsCaught) {
  const auto good = Sample();
  for (size_t i = 0; i < good.size(); ++i) {
    auto bad = good;
    // Flips a single bit, the smallest damage a byte can take.
    bad[i] ^= 0x20;
    try {
      BundleReader r = Open(bad);
      bool caught = false;
      for (const auto& e : r.entries()) {
        try {
          r.Read(e);
        } catch (const BundleError&) {
          caught = true;
        }
      }
      // Alignment padding between payloads carries nothing.
      if (!caught) {
        // Nothing was reported, so each payload must equal the one from an intact copy, and the
        // changed byte must lie past the header and outside every payload.
        BundleReader ok = Open(good);
        for (size_t k = 0; k < r.entries().size(); ++k)
          EXPECT_EQ(r.Read(r.entries()[k]), ok.Read(ok.entries()[k]));
        bool in_padding = true;
        for (const auto& e : ok.entries())
          if (i >= e.offset && i < e.offset + e.size) in_padding = false;
        EXPECT_TRUE(in_padding && i >= BundleReader::kHeaderSize) << "byte " << i;
      }
    } catch (const BundleError& e) {
      // An error raised while opening has to name the bundle.
      EXPECT_NE(std::string(e.what()).find("'sample'"), std::string::npos);
    }
  }
}

TEST(BundleFile, FileErrorsNameTheFile) {
  testsupport::TempDir dir;
  try {
    BundleReader::OpenFile(dir.file("absent"));
    FAIL();
  } catch (const BundleError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("absent")), std::string::npos);
  }
  dir.write("junk", std::string(100, 'x'));
  EXPECT_THROW(BundleReader::OpenFile(dir.file("junk")), BundleError);
  auto bytes = Sample();
  dir.write("ok", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(BundleReader::OpenFile(dir.file("ok")).entries().size(), 4u);
}
