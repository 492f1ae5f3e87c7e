// `kelmora preview <skeleton.json>`: a skeleton export posed or playing, in a window when there
// is a display, or drawn once headless into a PNG, so an export can be looked at without a scene.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/commands.h"
#include "app/display.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/engine_types.h"
#include "engine/graphics/render_model.h"
#include "engine/graphics/skeleton_renderer.h"
#include "engine/skeleton/skeletal_animation.h"
#include "render/window.h"

namespace app {
namespace {

// An empty skin, animation or snapshot means the option was not given, and RunPreview then skips
// the step that belongs to it.
struct PreviewOptions {
  std::string json, atlas, skin, animation, snapshot, size = "512x512", mode = "auto";
  double time = 0;
};

// Centres the camera on what the mesh covers, with a margin.
void FrameCamera(engine::Camera& cam, const engine::SkeletonRenderer& mesh, float aspect) {
  // With no vertices there is nothing to measure, and the camera keeps its position and size.
  if (mesh.vertices.empty()) return;
  // The box starts at the first vertex, not at zero, so a mesh far from the origin is not framed
  // together with the empty space between.
  float x0 = mesh.vertices[0].x, x1 = x0, y0 = mesh.vertices[0].y, y1 = y0;
  for (const auto& v : mesh.vertices) {
    x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
  }
  cam.transform()->set_localPosition({(x0 + x1) / 2, (y0 + y1) / 2, -10});
  // The size is half the visible height, so half the width is divided by the aspect to compare
  // with it. A mesh 4 wide and 2 high at aspect 1 gives max(1, 2, 0.01) * 1.15 = 2.3. The 0.01
  // keeps the size above zero when all vertices coincide.
  cam.orthographicSize = std::max({(y1 - y0) / 2, (x1 - x0) / 2 / aspect, 0.01f}) * 1.15f;
}

// Bad options and unreadable input leave as std::runtime_error; the return value is 1 only for a
// failed snapshot.
int RunPreview(const PreviewOptions& o) {
  engine::RegisterEngineTypes();
  DisplayOptions d;
  d.mode = o.mode;
  ParseSize(o.size, "--size", &d.width, &d.height);
  d.snapshot_file = o.snapshot;
  if (o.snapshot.empty() &&
      (o.mode == "headless" || (o.mode == "auto" && !render::Window::DisplayAvailable())))
    throw std::runtime_error("preview: no display here; give --snapshot out.png");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(o.time >= 0 && o.time < 1e6)) throw std::runtime_error("preview: --time wants seconds from 0");
  Display display(d);

  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  auto* cam = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  cam->backgroundColor = {0.2f, 0.2f, 0.22f, 1};
  auto* go = world.CreateGameObject("Skeleton");
  auto* sa = go->AddComponent<engine::SkeletalAnimation>();
  sa->skeletonDataAsset = engine::SkeletonDataAsset::FromFiles(o.json, o.atlas);
  sa->skeletonDataAsset->Load();  // a bad export stops the preview with its error
  sa->initialSkinName = o.skin;
  if (!sa->Initialize()) throw std::runtime_error("preview: " + o.json + " could not be read");
  // A false result is how an unknown skin name is noticed; the message then names it.
  if (!o.skin.empty() && !sa->SetSkin(o.skin)) throw std::runtime_error("preview: no skin '" + o.skin + "'");
  if (!o.animation.empty()) {
    if (sa->SetAnimation(0, o.animation, true) < 0)
      throw std::runtime_error("preview: no animation '" + o.animation + "'");
    // Moves the looping animation to --time before the first frame. Without --animation the time
    // has no effect on the pose.
    sa->state()->Update(static_cast<float>(o.time));
  }
  // The refresh comes before FrameCamera, which reads the renderer's vertices. The framing is done
  // once, so the camera does not follow the mesh as the animation moves it.
  sa->Refresh();
  FrameCamera(*cam, *go->GetComponent<engine::SkeletonRenderer>(), float(d.width) / float(d.height));

  const double dt = 1.0 / 30;
  for (long frame = 1;; ++frame) {
    if (!display.BeforeFrame(frame)) break;
    // A snapshot shows the pose at --time; a window plays on from it.
    world.Step(*clock, frame == 1 || !display.windowed() ? 0 : dt);
    display.AfterFrame(world, frame);
    if (!display.windowed()) break;
    // Each step is a fixed 1/30 s, not measured time, so a slow frame slows the animation down
    // instead of skipping poses.
    std::this_thread::sleep_for(std::chrono::duration<double>(dt));
  }
  display.Finish();
  return display.snapshot_failed() ? 1 : 0;
}

}  // namespace

void AddPreviewCommand(CLI::App& cli, CommandResult& run) {
  auto o = std::make_shared<PreviewOptions>();
  auto* cmd = cli.add_subcommand("preview", "show a skeleton export posed or playing");
  cmd->add_option("skeleton", o->json, "the skeleton JSON file")->required();
  cmd->add_option("--atlas", o->atlas, "its atlas (default: beside it, same name, .atlas)");
  cmd->add_option("--skin", o->skin, "the skin to show (default: the default skin)");
  cmd->add_option("--animation", o->animation, "the animation to pose or play");
  cmd->add_option("--time", o->time, "seconds into the animation");
  cmd->add_option("--snapshot", o->snapshot, "write the pose as a PNG and quit");
  cmd->add_option("--size", o->size, "WIDTHxHEIGHT of the view (default 512x512)");
  cmd->add_option("--display", o->mode, "auto, window or headless")
      ->check(CLI::IsMember({"auto", "window", "headless"}));
  cmd->callback([o, &run] { run = [o] { return RunPreview(*o); }; });
}

}  // namespace app
