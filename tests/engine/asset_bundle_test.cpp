/*
 * Loads assets from bundles built in memory and fetches text through UrlRequest. A BundleWriter
 * serialises the entries, the bundle is opened under a name, and assets are then asked for by
 * entry name. An open bundle holds its name until it is unloaded, so a test that reuses a name has
 * to unload first.
 */
#include "engine/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include "engine/assets/url_request.h"
#include "engine/core/log.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

using namespace engine;

namespace {

using testsupport::Bytes;

std::shared_ptr<AssetBundle> Open(BundleWriter& w, const std::string& name) {
  std::string error;
  // A failed load is reported here with the loader's own message, and the null pointer still goes
  // back to the caller.
  auto b = AssetBundle::LoadFromMemory(w.Serialize(), name, &error);
  EXPECT_TRUE(b) << error;
  return b;
}

}  // namespace

TEST(AssetBundle, AssetsAreCachedUntilUnloadedAndUnloadingAllLeavesOwnersValidMemory) {
  BundleWriter w;
  w.Add("intro", AssetKind::Text, Bytes("hello"));
  auto b = Open(w, "texts");
  auto a = b->LoadAsset("intro");
  ASSERT_TRUE(a);
  EXPECT_EQ(b->LoadAsset("intro"), a);
  EXPECT_EQ(AssetBundle::Find("texts"), b);
  std::string error;
  EXPECT_FALSE(AssetBundle::LoadFromMemory(w.Serialize(), "texts", &error));  // one bundle per name
  EXPECT_NE(error.find("already open"), std::string::npos);
  b->Unload(true);
  EXPECT_TRUE(a->unloaded());
  EXPECT_EQ(static_cast<TextAsset*>(a.get())->text, "hello");  // still readable by its owner
  // Unloading also takes the bundle out of the lookup by name.
  EXPECT_FALSE(AssetBundle::Find("texts"));
  ScopedLogCapture log;
  EXPECT_EQ(b->LoadAsset("intro"), nullptr);
  EXPECT_TRUE(log->Contains("the bundle is unloaded", LogLevel::Error));
}

TEST(AssetBundle, DataNestedBeyondTheLimitIsRefusedWithoutACrash) {
  // The brackets balance, so depth is the only thing to refuse. A parser that recursed once per
  // level could run out of stack here.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  BundleWriter w;
  w.Add("Deep", AssetKind::Template, Bytes("{\"name\":\"D\",\"x\":" + deep + "}"));
  auto b = Open(w, "deep");
  ScopedLogCapture log;
  EXPECT_EQ(b->LoadAsset("Deep"), nullptr);
  EXPECT_TRUE(log->Contains("nests deeper than", LogLevel::Error));
  b->Unload(true);
}

TEST(AssetBundle, TheUrlLoaderReadsFilesPackageArchivesAndFoldersOverFrames) {
  testsupport::TempDir dir;
  // Two full chunks and five bytes over, so the reader has to join several reads, the last a short
  // one.
  std::string big(UrlRequest::kChunk * 2 + 5, 'x');
  dir.write("plain.txt", big);
  dir.write("pkg/assets/a.txt", "in a folder");
  testsupport::WriteZip(dir.file("app.apk"), {{"assets/a.txt", "in an archive"}});
  struct Case {
    std::string url, text;
  };
  for (const Case& c : {Case{"file://" + dir.file("plain.txt"), big}, Case{dir.file("plain.txt"), big},
                        Case{"jar:file://" + dir.file("pkg") + "!/assets/a.txt", "in a folder"},
                        Case{"jar:file://" + dir.file("app.apk") + "!/assets/a.txt", "in an archive"}}) {
    auto r = UrlRequest::Get(c.url);
    EXPECT_TRUE(r->isDone()) << c.url;  // no world: no frames, done in one go
    EXPECT_EQ(r->error(), "") << c.url;
    EXPECT_EQ(r->text(), c.text) << c.url;
  }
  for (const std::string& bad :
       {"file://" + dir.file("absent"), "jar:file://" + dir.file("app.apk") + "!/assets/none",
        std::string("https://example.invalid/x")}) {
    // A failed request still finishes, and reports its failure through a non-empty error.
    auto r = UrlRequest::Get(bad);
    EXPECT_TRUE(r->isDone());
    EXPECT_NE(r->error(), "") << bad;
  }
}
