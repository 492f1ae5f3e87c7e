// Bundles updated by patches from the installed bytes, against a real nginx serving trees made
// by `pack release --previous`; anything wrong with a patch falls back to the whole bundle.
#include <gtest/gtest.h>

#include <random>

#include "launch/bundle_patches.h"
#include "launch/launch_fixture.h"

namespace launchtest {
namespace {

// Twenty assets of 1 MiB hold 20 MiB of text, so the whole bundle passes the `20ll << 20` check by
// its own overhead, while one changed asset is about a twentieth of it and stays well under the
// one-tenth limit set for a patch.
constexpr int kAssets = 20;
constexpr size_t kAssetBytes = 1 << 20;
// The fallback cases need a patch, not a big one: smaller assets keep the sanitizer builds quick.
constexpr size_t kSmallAssetBytes = 64 << 10;

// BigContent() makes the sources, Release() packs them into `pkg` and `upd` under the work folder,
// and PatchFile() and Sent() look at the result from the tree's side and from the server's side.
// Pkg() and Upd() double as the `previous` folders that a later release is patched against, so
// releases must be built in version order.
class LaunchPatchTest : public LaunchTest {
 protected:
  // Bundle "text/big" of 20 assets of `asset_bytes` of noise, in the package; `changed` asset
  // differs by version.
  fs::path BigContent(const std::string& version, int changed, size_t asset_bytes) {
    // A version may be built more than once in a test, so the folder is emptied first and no asset
    // of the earlier build is left in the bundle.
    const fs::path dir = work.path() / ("content-" + version);
    fs::remove_all(dir);
    auto write = [](const fs::path& p, const std::string& text) {
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << text;
    };
    write(dir / "lua/GameStart.lua", StartScript(version));
    for (int i = 0; i < kAssets; ++i) {
      // An unchanged asset is seeded by its index and so has the same bytes in each version. The
      // changed one gets 1000 plus the last character of the version: "1.0.1" gives 1000 + 49 =
      // 1049, clear of the indexes 0 to 19. With `changed` at -1 no asset differs. Going from
      // 1.0.1 (asset 3) to 1.0.2 (asset 7) alters two assets, since asset 3 returns to its index
      // seed.
      std::mt19937 rng(i == changed ? 1000 + static_cast<unsigned>(version.back()) : i);
      std::string text(asset_bytes, ' ');
      // The range runs from '!' (33) to 'z' (122), so the noise is printable and has no spaces or
      // line ends.
      for (char& c : text) c = static_cast<char>('!' + rng() % 90);
      write(dir / "content/Text/big" / ("a" + std::to_string(i) + ".txt"), text);
    }
    write(dir / "content/bundles.txt", "Text/big/|text/big|1\n");
    return dir;
  }
  // The update folder is set on each call, the package folder only for `package`, so a package
  // release writes its tree as well.
  void Release(const std::string& version, int changed, bool package, std::vector<std::string> previous,
               const std::string& key = "", size_t asset_bytes = kAssetBytes) {
    pack::ReleaseOptions o;
    o.sign_key = key;
    o.content_dir = BigContent(version, changed, asset_bytes).string();
    o.version = version;
    if (package) o.package_dir = (work.path() / "pkg").string();
    o.update_dir = (work.path() / "upd").string();
    o.previous = std::move(previous);
    pack::BuildRelease(o);
  }
  std::string Pkg() const { return (work.path() / "pkg").string(); }
  std::string Upd() const { return (work.path() / "upd").string(); }
  fs::path PatchFile(const std::string& version) const {
    auto list = Kelmora::ParseBundlePatches(Read(Tree() / Version(version) / Kelmora::kBundlePatchesFile));
    // This check does not stop the function; with an empty list it is `at(0)` that ends the test,
    // by throwing.
    EXPECT_EQ(list.size(), 1u);
    return Tree() / Version(version) / list.at(0).Path();
  }
  // Body bytes nginx sent for paths ending with `suffix` since request `from`.
  long long Sent(const std::string& suffix, size_t from = 0) const {
    long long n = 0;
    auto requests = server->Requests();
    // The query is cut off before the suffix is compared; a URI without '?' is taken whole,
    // because substr() accepts npos as its length.
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].uri.substr(0, requests[i].uri.find('?')).ends_with(suffix)) n += requests[i].bytes_sent;
    return n;
  }
};

TEST_F(LaunchPatchTest, OneChangedAssetCostsAPatchFromThePackageThenFromTheInstalledCopy) {
  Release("1.0.0", -1, true, {});
  Release("1.0.1", 3, false, {Pkg()});
  const auto bundle_bytes = static_cast<long long>(fs::file_size(Tree() / "1_0_1/AssetBundles/text/big"));
  EXPECT_GT(bundle_bytes, 20ll << 20);
  EXPECT_LT(static_cast<long long>(fs::file_size(PatchFile("1.0.1"))), bundle_bytes / 10);
  Serve();
  StartClient();
  ASSERT_EQ(Run(60), End::Started) << Why();
  ExpectFullyInstalled("1.0.1");
  // A full install with no request for the bundle leaves the patch as the only source of the new
  // bytes.
  EXPECT_EQ(Requested("/1_0_1/AssetBundles/text/big"), 0u) << "the whole bundle is not fetched";
  EXPECT_LT(Sent(".patch"), bundle_bytes / 10) << Why();

  // The next version patches the copy the last update installed, from the tree's 1.0.1.
  Release("1.0.2", 7, false, {Upd()});
  // The server's log still holds the first update's requests, so the later byte count starts from
  // here.
  const size_t before = server->Requests().size();
  StartClient();
  ASSERT_EQ(Run(60), End::Started) << Why();
  ExpectFullyInstalled("1.0.2");
  EXPECT_EQ(Requested("/1_0_2/AssetBundles/text/big"), 0u);
  EXPECT_GT(
      Sent("/1_0_2/" + PatchFile("1.0.2").lexically_relative(Tree() / "1_0_2").generic_string(), before), 0);
}

TEST_F(LaunchPatchTest, EveryPatchProblemFallsBackToTheWholeBundle) {
  const std::string key = work.file("key.pem");
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + key + " 2>/dev/null").c_str()), 0);
  // Each case spoils one thing in a finished release and says how often the whole bundle must then
  // be requested: 0 for the intact signed release, which shows that patches do work under a key,
  // and 1 for the others.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool signed_update = false;
    size_t whole = 1;  // requests of the whole bundle
  } cases[] = {
      {"a signed update with its signed patch list", [] {}, true, 0},
      {"a signed update whose patch list is unsigned",
       [this] { fs::remove(Tree() / "1_0_1" / (std::string(Kelmora::kBundlePatchesFile) + ".sig")); }, true},
      {"a patch that is not served", [this] { fs::remove(PatchFile("1.0.1")); }},
      {"a damaged patch listed with its digest",
       [this] {
         // The list gets the digest of the damaged bytes, so the patch matches its entry and the
         // damage can only show once the patch is used.
         const fs::path file = PatchFile("1.0.1");
         std::string bytes = Read(file);
         bytes[bytes.size() / 2] ^= 0x40;
         std::ofstream(file, std::ios::binary) << bytes;
         const fs::path list = Tree() / "1_0_1" / Kelmora::kBundlePatchesFile;
         auto entries = Kelmora::ParseBundlePatches(Read(list));
         entries[0].patch_md5 = Kelmora::FileUtility::BuildFileMd5(file.string());
         std::ofstream(list, std::ios::binary) << Kelmora::BundlePatchesText(entries);
       }},
      {"an installed bundle the user changed",
       [this] {
         // One flipped bit leaves the size as it was, but the bytes are no longer those the patch
         // was made from.
         const fs::path file = fs::path(Pkg()) / "StreamingAssets/AssetBundles/text/big";
         std::string bytes = Read(file);
         bytes[bytes.size() - 100] ^= 1;
         std::ofstream(file, std::ios::binary) << bytes;
       }},
      {"a patch list of another format",
       [this] { std::ofstream(Tree() / "1_0_1" / Kelmora::kBundlePatchesFile) << "not|a|patch list\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Package, tree and installed files all go, so each case is a first start from 1.0.0 and
    // cannot pass on what the case before installed.
    fs::remove_all(work.path() / "pkg");
    fs::remove_all(work.path() / "upd");
    for (const auto& e : fs::directory_iterator(P())) fs::remove_all(e.path());
    const std::string k = c.signed_update ? key : "";
    Release("1.0.0", -1, true, {}, k, kSmallAssetBytes);
    Release("1.0.1", 3, false, {Pkg()}, k, kSmallAssetBytes);
    // Spoiling has to follow both releases, because it edits the files they wrote.
    c.spoil();
    Serve();
    Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
    // The settings outlive a case, so the key is written for unsigned cases too; otherwise the key
    // of the signed ones would stay in force.
    s.update_public_key = c.signed_update ? Kelmora::UpdateSigner(key).PublicKeyHex() : "";
    Kelmora::BuildSettings::SetCurrent(s);
    StartClient();
    ASSERT_EQ(Run(60), End::Started) << Why();
    ExpectFullyInstalled("1.0.1");
    // There is no baseline to subtract here: the count relies on Serve() starting a new request
    // log for each case.
    EXPECT_EQ(Requested("/1_0_1/AssetBundles/text/big"), c.whole) << Why();
  }
}

}  // namespace
}  // namespace launchtest
