/*
 * Checks how an UpdateAbstract turns a local and a remote manifest text into lists of records to
 * add, replace and delete. Bundle manifests have four fields a line and script manifests two, and
 * the results are read from the plan's public maps by FileState. Records pile up across compares
 * until ClearRecords, and a refused manifest throws ManifestError with the plan still empty. The
 * route table check stands apart and needs no plan.
 */
#include "launch/update_plan.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace Kelmora {
namespace {

template <typename E>
std::vector<std::string> Keys(const std::vector<E>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.key);
  return out;
}
using V = std::vector<std::string>;

TEST(UpdatePlan, BundlesSortIntoReplaceAddAndDeleteInManifestOrder) {
  UpdateAbstract plan;
  engine::ScopedLogCapture log;
  // The local text mixes CRLF, LF and a blank line, which the parser has to accept. a.ab differs
  // from the remote in its MD5, keep.ab is identical, and old.ab is absent remotely.
  const std::string local = "a.ab|c1|100|m1\r\nkeep.ab|k|5|mk\n\nold.ab|o|7|mo\n";
  const std::string remote = "b2.ab|n2|3|mb2\nkeep.ab|k|5|mk\na.ab|C1|900|m1new\nb1.ab|n1|4|mb1\n";
  plan.BundleCompare(local, remote);
  EXPECT_TRUE(
      log->Contains("BundleCompare " + std::to_string(local.size()) + " " + std::to_string(remote.size()),
                    engine::LogLevel::Error));
  // b2 before b1 is the remote manifest's order, not a sorted one.
  EXPECT_EQ(Keys(plan.bundle_records[FileState::Add]), (V{"b2.ab", "b1.ab"}));
  EXPECT_EQ(Keys(plan.bundle_records[FileState::Delete]), (V{"old.ab"}));
  ASSERT_EQ(Keys(plan.bundle_records[FileState::Replace]), (V{"a.ab"}));
  // A replaced bundle is the local record with the remote MD5: its weight is the old size.
  const BundleCRC& replaced = plan.bundle_records[FileState::Replace][0];
  EXPECT_EQ(replaced.size, 100);
  EXPECT_EQ(replaced.crc, "c1");
  EXPECT_EQ(replaced.fmd5, "m1new");
  EXPECT_EQ(replaced.state, FileState::Replace);
  EXPECT_EQ(plan.local_bundle_abs.find("keep.ab")->state, FileState::Stay);
  EXPECT_EQ(log->Count("ADD ==> "), 3u);
  EXPECT_TRUE(plan.HasBundleDownloads());

  // The lists are appended to; the launch empties them after an update.
  plan.BundleCompare(local, remote);
  // The same pair gives two adds again, so 2 + 2 = 4 without a ClearRecords between.
  EXPECT_EQ(plan.bundle_records[FileState::Add].size(), 4u);
  plan.ClearRecords();
  plan.BundleCompare(remote, remote);
  EXPECT_FALSE(plan.HasBundleDownloads());
  EXPECT_TRUE(plan.bundle_records[FileState::Delete].empty());
}

TEST(UpdatePlan, ScriptsCompareByMd5AndSkipLinesOfOtherShapes) {
  UpdateAbstract plan;
  engine::ScopedLogCapture log;
  // One field or three fields do not make a script record, so two of the five local lines drop out
  // and three remain. The dropped /lua/x.lua does not show up under Delete either.
  plan.LuaFileCompare("/lua/a.lua|m1\n/lua/gone.lua|g\n/lua/same.lua|s\nnot a line\n/lua/x.lua|1|2\n",
                      "/lua/same.lua|s\n/lua/new.lua|n\n/lua/a.lua|m2\n");
  EXPECT_TRUE(log->Contains("LuaCompare ", engine::LogLevel::Error));
  EXPECT_EQ(plan.local_file_abs.size(), 3u);
  EXPECT_EQ(Keys(plan.file_records[FileState::Add]), (V{"/lua/new.lua"}));
  EXPECT_EQ(Keys(plan.file_records[FileState::Delete]), (V{"/lua/gone.lua"}));
  ASSERT_EQ(Keys(plan.file_records[FileState::Replace]), (V{"/lua/a.lua"}));
  EXPECT_EQ(plan.file_records[FileState::Replace][0].md5, "m2");
  EXPECT_EQ(log->Count("ADD ==> "), 0u);
}

TEST(UpdatePlan, RefusedManifestsNameTheLineAndLeaveThePlanAlone) {
  struct Case {
    const char* bundles;
    const char* why;
  } bad_bundles[] = {
      {"a.ab|c|1\n", "BundleCRC.txt line 1: 3 fields"},
      {"a.ab|c|1|m\na.ab|d|2|n\n", "line 2: duplicate key 'a.ab'"},
      {"a.ab|c|1|m\nb.ab|c|big|m\n", "line 2: size 'big'"},
      {"../evil.ab|c|1|m\n", "outside AssetBundles"},
      {"/etc/passwd|c|1|m\n", "outside AssetBundles"},
      {"ui/./x|c|1|m\n", "outside AssetBundles"},
      {"ui\\..\\x|c|1|m\n", "outside AssetBundles"},
  };
  for (const auto& c : bad_bundles) {
    UpdateAbstract plan;
    engine::ScopedLogCapture log;
    try {
      // The local text is valid and the remote one is refused, so an empty local map afterwards
      // shows that the good half was not kept.
      plan.BundleCompare("good.ab|c|1|m\n", c.bundles);
      ADD_FAILURE() << c.bundles;
    } catch (const ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(plan.local_bundle_abs.size(), 0u) << "nothing is half-used";
    EXPECT_FALSE(plan.HasBundleDownloads());
  }
  // In turn: climbing out of /lua, another root, no leading slash, and a repeated key.
  for (const char* scripts :
       {"/lua/../../x.lua|m\n", "/other/x.lua|m\n", "lua/x.lua|m\n", "/lua/a|m\n/lua/a|n\n"}) {
    UpdateAbstract plan;
    engine::ScopedLogCapture log;
    EXPECT_THROW(plan.LuaFileCompare("", scripts), ManifestError) << scripts;
    EXPECT_TRUE(plan.file_records[FileState::Add].empty());
  }
}

TEST(UpdatePlan, RouteTableRules) {
  // The two-field line is passed over, and 1 and 0 both pass as the third field.
  EXPECT_NO_THROW(ValidateRouteTable("ui/a|ui.ab|1\r\nshort|line\nui/b|ui.ab|0\n"));
  EXPECT_THROW(ValidateRouteTable("ui/a|ui.ab|1\nui/a|x.ab|1\n"), ManifestError);
  EXPECT_THROW(ValidateRouteTable("ui/a|../../x|1\n"), ManifestError);
  EXPECT_THROW(ValidateRouteTable("ui/a|ui.ab|yes\n"), ManifestError);
}

}  // namespace
}  // namespace Kelmora
