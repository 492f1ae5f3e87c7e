/*
 * Builds complete releases from the sample game and checks them with the same functions the
 * launcher uses for manifests, route tables and signatures. A release has two halves, a package
 * and an update tree, and either test option decides what is written: clearing the package folder
 * leaves only the update. The update tree gathers versions over time, so some tests build into the
 * same tree twice on purpose. Versions are refused before anything reaches the disk.
 */
#include "pack/release_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/file_utility.h"
#include "files/zip_utility.h"
#include "launch/update_plan.h"
#include "launch/update_signature.h"
#include "pack/bundle_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// KELMORA_SOURCE_DIR must be set in the environment, since a std::string cannot be made from the
// null pointer getenv returns otherwise.
std::string Sample() { return std::string(std::getenv("KELMORA_SOURCE_DIR")) + "/samples/game"; }

class ReleaseTest : public ::testing::Test {
 protected:
  TempDir out;
  // The tag picks the folder below `out`. Different tags give independent releases, while using a
  // tag again builds on top of the earlier tree.
  pack::ReleaseOptions Options(const std::string& version, const std::string& tag) {
    pack::ReleaseOptions o;
    o.content_dir = Sample();
    o.version = version;
    o.package_dir = out.file(tag + "/pkg");
    o.update_dir = out.file(tag + "/upd");
    return o;
  }
};

TEST_F(ReleaseTest, SameContentGivesTheSameBytesAndManifestsDescribeTheFiles) {
  pack::BuildRelease(Options("1.0.3", "a"));
  pack::BuildRelease(Options("1.0.3", "b"));
  auto a = testsupport::ReadTree(out.file("a")), b = testsupport::ReadTree(out.file("b"));
  EXPECT_EQ(a, b);

  const fs::path k = out.file("a/pkg/StreamingAssets");
  // The version becomes a folder name with its dots turned into underscores, so 1.0.3 is stored
  // under 1_0_3.
  const fs::path v = out.file("a/upd/prtwdq/km_hotfix/android/1_0_3");
  EXPECT_EQ(a.at("upd/prtwdq/km_hotfix/android/version.txt"), "1.0.3");
  EXPECT_EQ(a.at("pkg/StreamingAssets/version.txt"), "1.0.3");
  // Every manifest entry names a file of the tree with that MD5; the package lists only what it carries.
  auto bundles = Kelmora::OrganizeCRC(a.at("upd/prtwdq/km_hotfix/android/1_0_3/BundleCRC.txt"));
  // Without this an empty manifest would pass, because the loop below would check nothing.
  ASSERT_GT(bundles.size(), 0u);
  for (const auto& e : bundles)
    EXPECT_EQ(Kelmora::FileUtility::GetFileMD5((v / "AssetBundles" / e.key).string()), e.fmd5) << e.key;
  for (const auto& e : Kelmora::OrganizeCRC(a.at("pkg/StreamingAssets/BundleCRC.txt")))
    EXPECT_TRUE(fs::exists(k / "AssetBundles" / e.key)) << e.key;
  for (const char* folder : {"lua", "lua64"}) {
    auto scripts = Kelmora::OrganizeMD5(
        a.at(std::string("upd/prtwdq/km_hotfix/android/1_0_3/") + folder + "/files.txt"));
    ASSERT_GT(scripts.size(), 0u);
    TempDir unpacked;
    Kelmora::ZipUtility::UnZipFile((k / folder / "lua_pack.zip").string(), unpacked.str(), "");
    for (const auto& e : scripts) {
      // The key is joined straight onto the folder, so it has to bring its own leading slash,
      // unlike the bundle keys above. The zip's paths lack the key's first four characters, which
      // are cut off for both script folders.
      EXPECT_EQ(Kelmora::FileUtility::GetFileMD5((v / folder).string() + e.key), e.md5) << e.key;
      EXPECT_EQ(Kelmora::FileUtility::GetFileMD5(unpacked.str() + e.key.substr(4)), e.md5) << e.key;
    }
  }
  // There is no result to compare; the check fails if an exception leaves the call.
  Kelmora::ValidateRouteTable(a.at("upd/prtwdq/km_hotfix/android/1_0_3/PathMatcher.txt"));
}

// Builds 1.0.0 with an explicit hard version, then 1.0.1 into the same tree without one. The
// second build has to move version.txt on but leave hard_version.txt at 0.9.0.
TEST_F(ReleaseTest, HardVersionIsKeptUnlessGivenAndBadVersionsAreRefused) {
  auto o = Options("1.0.0", "t");
  o.hard_version = "0.9.0";
  pack::BuildRelease(o);
  o = Options("1.0.1", "t");
  o.package_dir.clear();
  pack::BuildRelease(o);
  auto files = testsupport::ReadTree(out.file("t/upd/prtwdq/km_hotfix/android"));
  EXPECT_EQ(files.at("hard_version.txt"), "0.9.0");
  EXPECT_EQ(files.at("version.txt"), "1.0.1");
  // The older version's folder stays beside the new one.
  EXPECT_TRUE(files.count("1_0_0/BundleCRC.txt") && files.count("1_0_1/BundleCRC.txt"));
  // Covers an empty version, an empty part in the middle, one at the end, a letter, and a version
  // that would act as a path.
  for (const char* bad : {"", "1..0", "1.0.", "v1", "1.0/../x"}) {
    auto b = Options(bad, "bad");
    EXPECT_THROW(pack::BuildRelease(b), pack::ContentError) << bad;
  }
  // Not even the folder for the tag may appear, so the version has to be checked before any
  // directory is created.
  EXPECT_FALSE(fs::exists(out.file("bad")));
}

// A first hot update into a new tree without --hard-version must not make its own version the
// hard version (every older package would be sent to the store): with the package built too the
// package's version is taken, an update alone is refused and writes nothing.
TEST_F(ReleaseTest, ANewTreeTakesThePackagesHardVersionOrRefuses) {
  struct Case {
    std::string tag;
    bool package;
    std::string hard_given;
    std::string hard;  // hard_version.txt afterwards; empty: refused
  } cases[] = {
      {"both", true, "", "1.0.1"},
      {"update-only", false, "", ""},
      {"update-given", false, "1.0.0", "1.0.0"},
      {"bad-hard", true, "1..0", ""},
  };
  for (const auto& c : cases) {
    auto o = Options("1.0.1", c.tag);
    if (!c.package) o.package_dir.clear();
    o.hard_version = c.hard_given;
    // An empty expectation stands for refusal. The last case shows that a malformed hard version
    // is refused even when a package is built along with the update.
    if (c.hard.empty()) {
      EXPECT_THROW(pack::BuildRelease(o), pack::ContentError) << c.tag;
      EXPECT_FALSE(fs::exists(out.file(c.tag))) << c.tag;
      continue;
    }
    pack::BuildRelease(o);
    EXPECT_EQ(testsupport::ReadTree(out.file(c.tag + "/upd/prtwdq/km_hotfix/android")).at("hard_version.txt"),
              c.hard)
        << c.tag;
  }
  // EXPECT_THROW does not show the message, so the refused build is run again to check that it
  // names the option the user has to give.
  try {
    auto o = Options("1.0.1", "message");
    o.package_dir.clear();
    pack::BuildRelease(o);
    ADD_FAILURE() << "an update alone into a new tree was packed";
  } catch (const pack::ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("--hard-version"), std::string::npos) << e.what();
  }
}

TEST_F(ReleaseTest, SignedTreesVerifyWithThePrintedKey) {
  const std::string key = out.file("key.pem");
  // Needs the openssl command with Ed25519 support. The key lies beside the release tree rather
  // than in it, and a failure here ends the test before anything is signed.
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + key + " 2>/dev/null").c_str()), 0);
  auto o = Options("2.0.0", "s");
  o.sign_key = key;
  auto summary = pack::BuildRelease(o);
  ASSERT_TRUE(Kelmora::IsPublicKeyHex(summary.public_key));
  auto files = testsupport::ReadTree(out.file("s/upd/prtwdq/km_hotfix/android"));
  // Each listed file has its signature next to it under the same name plus ".sig".
  for (const char* f : {"version.txt", "2_0_0/BundleCRC.txt", "2_0_0/PathMatcher.txt", "2_0_0/lua/files.txt",
                        "2_0_0/lua64/files.txt"}) {
    std::string why;
    EXPECT_TRUE(Kelmora::VerifyUpdateSignature(summary.public_key, files.at(f),
                                               files.at(std::string(f) + ".sig"), &why))
        << f << ": " << why;
    // One added space must break the signature, which shows that the exact bytes are covered.
    EXPECT_FALSE(Kelmora::VerifyUpdateSignature(summary.public_key, files.at(f) + " ",
                                                files.at(std::string(f) + ".sig"), &why))
        << f;
  }
  std::string why;
  // An Ed25519 public key is 32 bytes, or 64 hexadecimal digits, so this one has the right form
  // and fails only because it is a different key.
  std::string other(64, 'a');
  EXPECT_FALSE(
      Kelmora::VerifyUpdateSignature(other, files.at("version.txt"), files.at("version.txt.sig"), &why));
  EXPECT_FALSE(Kelmora::VerifyUpdateSignature(summary.public_key, "2.0.0", "zz", &why));
  // A signature is 64 bytes, or 128 digits, so "zz" has to be refused for its form, with a reason
  // that says so.
  EXPECT_NE(why.find("128 hexadecimal"), std::string::npos);
}

}  // namespace
