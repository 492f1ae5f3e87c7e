/*
 * Checks that a build copies the content's Movie folder next to the bundles as plain files,
 * outside the route table. An existing output folder is replaced only when the content has films.
 */
#include "pack/movie_files.h"

#include <gtest/gtest.h>

#include "pack/bundle_builder.h"
#include "support/content.h"

using testsupport::TempDir;

TEST(MovieFiles, TheContentsFilmsAreCopiedBesideTheBundlesAndNotPacked) {
  TempDir content, out;
  testsupport::WriteSampleContent(content);
  content.write("Movie/intro.avi", "film one");
  content.write("Movie/sub/two.mp4", "film two");
  content.write("Movie/.cache/x", "left out");
  // Left from an earlier build and absent from the content, so the copy has to remove it.
  out.write("Movie/stale.avi", "an old film");
  auto set = pack::BuildBundles(content.str(), out.str());
  auto tree = testsupport::ReadTree(out.path());
  EXPECT_EQ(tree["Movie/intro.avi"], "film one");
  EXPECT_EQ(tree["Movie/sub/two.mp4"], "film two");
  EXPECT_FALSE(tree.count("Movie/.cache/x"));
  EXPECT_FALSE(tree.count("Movie/stale.avi"));
  EXPECT_EQ(set.RouteTable().find("Movie"), std::string::npos);
}

// The same kind of old film survives here, because the content has no Movie folder to replace it
// with.
TEST(MovieFiles, WithoutAMovieFolderNothingIsTouched) {
  TempDir content, out;
  out.write("Movie/kept.avi", "kept");
  pack::CopyMovies(content.str(), out.str());
  EXPECT_EQ(testsupport::ReadTree(out.path())["Movie/kept.avi"], "kept");
}
