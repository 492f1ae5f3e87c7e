/*
 * Records a few frames of a world into a trace file and checks the nesting of its spans. A sample
 * component adds a script span inside the update phase, and ends it once too often in some frames.
 * Spans reads the file's begin and end events back into paths, which are compared with the full
 * expected order. A second test covers tracing while it is off and a file that cannot be opened.
 */
#include "engine/core/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "host/app_utility.h"
#include "support/temp_dir.h"

namespace {

// Opens a script sample in Update and, every other frame, leaves it open.
class Sampler : public engine::Component {
  ENGINE_OBJECT(Sampler, engine::Component)

 public:
  void Update() override {
    Kelmora::AppUtility::BeginSample("script work");
    // In even frames this closes the span and the next call has nothing left to close. It must
    // then do nothing: closing the engine's own "update" span instead would break the nesting. In
    // odd frames the next call is the one that closes the sample.
    if (world().time().frameCount % 2 == 0) Kelmora::AppUtility::EndSample();
    Kelmora::AppUtility::EndSample();  // the second end in a frame finds no script span
  }
};
ENGINE_DEFINE_TYPE(Sampler, "test.Sampler")

// Checks every end closes the innermost open span; returns each span as "parent>child" paths.
std::vector<std::string> Spans(const nlohmann::json& events) {
  std::vector<std::string> stack, spans;
  double last_ts = -1;
  for (const auto& e : events) {
    double ts = e.at("ts").get<double>();
    // Events must be in time order, though neighbours may share a timestamp.
    EXPECT_GE(ts, last_ts);
    last_ts = ts;
    std::string name = e.at("name");
    if (e.at("ph") == "B") {
      stack.push_back(name);
      std::string path;
      // Joins the open spans from the outside in: with "frame" and "update" open, the path is
      // "frame>update".
      for (const auto& s : stack) path += (path.empty() ? "" : ">") + s;
      spans.push_back(path);
    } else {
      EXPECT_EQ(e.at("ph"), "E");
      EXPECT_FALSE(stack.empty());
      // EXPECT_FALSE does not stop the function, and back() on an empty vector is undefined, so
      // the loop ends here.
      if (stack.empty()) break;
      EXPECT_EQ(stack.back(), name);
      stack.pop_back();
    }
  }
  // A span left open at the end of the trace is an error too.
  EXPECT_TRUE(stack.empty());
  return spans;
}

TEST(Trace, FramePhasesAndScriptSamplesNestInOrder) {
  testsupport::TempDir dir;
  auto clock = std::make_shared<engine::ManualClock>();
  {
    engine::World world(clock);
    world.CreateGameObject("sampler")->AddComponent<Sampler>();
    world.Step(*clock, 0.02);  // before the trace: not recorded
    engine::trace::Start(dir.file("t.json"));
    world.Step(*clock, 0.02);
    world.Step(*clock, 0.02);
    engine::trace::Stop();
    // Runs after Stop and so must add nothing: of the four steps, the middle two are expected in
    // the file.
    world.Step(*clock, 0.02);
  }
  std::ifstream in(dir.file("t.json"));
  auto spans = Spans(nlohmann::json::parse(in));
  std::vector<std::string> frame = {
      "frame",       "frame>start", "frame>physics", "frame>update",       "frame>update>script work",
      "frame>tasks", "frame>late",  "frame>overlay", "frame>end of frame", "frame>destroy"};
  // The same list twice, one for each recorded frame. The script sample appears once in both, so
  // the additional end leaves no mark.
  std::vector<std::string> two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  EXPECT_EQ(spans, two);
}

TEST(Trace, OffRecordsNothingAndAnUnwritableFileIsAnError) {
  EXPECT_FALSE(engine::trace::On());
  engine::trace::Begin("ignored");
  engine::trace::End();
  EXPECT_THROW(engine::trace::Start("/nonexistent-folder/t.json"), std::runtime_error);
  // The failed Start must not leave tracing switched on without a file behind it.
  EXPECT_FALSE(engine::trace::On());
}

}  // namespace
