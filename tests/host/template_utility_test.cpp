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
    log->Clear();
    EXPECT_EQ(TemplateUtility::Instantiate(c.path), nullptr) << c.path;
    EXPECT_TRUE(log->Contains(c.logged, engine::LogLevel::Error)) << c.path;
  }
  EXPECT_EQ(world.object_count(), 0u);
}

}  // namespace
