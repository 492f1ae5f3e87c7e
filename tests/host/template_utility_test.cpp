/*
 * Checks how TemplateUtility turns a path relative to the content folder into game objects, either
 * at once through Instantiate or through a loaded template that makes instances later. Each test
 * writes its files into a temporary folder that stands in as the script data directory. Refused
 * paths and unreadable files must give null and an error in the log, with no objects made.
 */
#include "host/template_utility.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/start_options.h"
#include "support/temp_dir.h"

namespace {

using Kelmora::TemplateUtility;

class TemplateUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Kelmora::StartOptions::Current().script_data_dir;
    // The start options are shared by the whole process, so the old directory is kept and TearDown
    // puts it back for later tests.
    Kelmora::StartOptions::Current().script_data_dir = content.str();
  }
  void TearDown() override { Kelmora::StartOptions::Current().script_data_dir = saved_; }

  testsupport::TempDir content;
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::ScopedLogCapture log;
  std::string saved_;
};

TEST_F(TemplateUtilityTest, MakesTheTemplateOfARelativePath) {
  content.write("ui/Box.json", R"({ "name": "Box", "children": [ { "name": "Lid" } ] })");
  engine::GameObject* box = TemplateUtility::Instantiate("ui/Box.json");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->name(), "Box");
  EXPECT_NE(world.FindAny("Box/Lid"), nullptr);
}

TEST_F(TemplateUtilityTest, RefusesPathsLeavingTheContentFolderAndBadFiles) {
  content.write("bad.json", "{ not json");
  struct Case {
    const char* path;
    const char* logged;
  } cases[] = {
      {"/etc/passwd", "stays in the content folder"},
      {"ui/../../secret.json", "stays in the content folder"},
      {"", "stays in the content folder"},
      {"ui/Missing.json", "no such file"},
      {"bad.json", "Failed to instantiate 'bad.json'"},
  };
  for (const auto& c : cases) {
    // Without clearing, the message of the first case would also satisfy the next two, which
    // expect the same text.
    log->Clear();
    EXPECT_EQ(TemplateUtility::Instantiate(c.path), nullptr) << c.path;
    EXPECT_TRUE(log->Contains(c.logged, engine::LogLevel::Error)) << c.path;
  }
  // No refused case may leave an object behind, not even a partly built one.
  EXPECT_EQ(world.object_count(), 0u);
}

TEST_F(TemplateUtilityTest, LoadsATemplateToInstanceLaterAndRefusesWhatInstantiateRefuses) {
  content.write("ui/Row.json", R"({ "name": "Row", "children": [ { "name": "Label" } ] })");
  auto row = TemplateUtility::Load("ui/Row.json");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name(), "Row");
  EXPECT_EQ(world.object_count(), 0u);  // nothing made until asked
  ASSERT_NE(row->Instantiate(world), nullptr);
  ASSERT_NE(row->Instantiate(world), nullptr);
  // Two instances of Row with its Label child make 2 x 2 = 4 objects.
  EXPECT_EQ(world.object_count(), 4u);
  content.write("bad.json", "{ not json");
  for (const char* path : {"/etc/passwd", "ui/../../secret.json", "ui/Missing.json", "bad.json"}) {
    log->Clear();
    EXPECT_EQ(TemplateUtility::Load(path), nullptr) << path;
    EXPECT_TRUE(log->Contains("Failed to load template '" + std::string(path) + "'", engine::LogLevel::Error))
        << path;
  }
}

}  // namespace
