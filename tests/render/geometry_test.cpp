// Meshes, lines and trails drawn in the world.
#include "engine/core/log.h"
#include "engine/graphics/mesh.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

class GeometryTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    WorldCamera();  // 40 pixels high: 20 a unit
  }
  // Returns the filter's own mesh, still without vertices, for the test to fill. The pointer is
  // not an owner: it is good only while something such as the filter holds the mesh. No material
  // is set here.
  engine::Mesh* MeshAt(engine::Vector3 pos) {
    auto* go = world->CreateGameObject("Mesh");
    go->transform()->set_localPosition(pos);
    auto* filter = go->AddComponent<engine::MeshFilter>();
    go->AddComponent<engine::MeshRenderer>();
    return filter->mesh().get();
  }
};

TEST_F(GeometryTest, AMeshBlendsItsVertexColoursAcrossItsTriangles) {
  engine::Mesh* m = MeshAt({0, 0, 0});
  // The quad reaches 15 pixels from the centre, so it covers 5 to 35 both ways. World y points up
  // and pixel y down: the first vertex lands near (5, 35).
  m->vertices = {{-0.75f, -0.75f, 0}, {-0.75f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, -0.75f, 0}};
  m->colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  // Both triangles share the edge from vertex 0 to vertex 2, red to blue. The centre lies on it,
  // so green and white add nothing there; split along the other diagonal it would mix those two
  // instead.
  m->set_triangles({0, 1, 2, 0, 2, 3});
  Draw(40, 40);
  EXPECT_GT(At(6, 33).r, 200);  // near the red corner (bottom left)
  EXPECT_GT(At(6, 6).g, 200);   // green top left
  EXPECT_GT(At(33, 6).b, 200);  // blue top right
  Pixel mid = At(20, 20);
  EXPECT_NEAR(mid.r, 128, 20);  // the diagonal: half red, half blue
  EXPECT_NEAR(mid.b, 128, 20);
  EXPECT_EQ(At(2, 2).r + At(2, 2).g + At(2, 2).b, 0);  // outside: the background
  ExpectMatchesReference("mesh_colours");
}

TEST_F(GeometryTest, SubMeshesDrawWithTheirOwnMaterialAndABrokenMeshIsNamedOnce) {
  engine::Mesh* m = MeshAt({0, 0, 0});
  // MeshAt returns only the mesh, so its object is found as the newest root. This must come before
  // another root object is created.
  auto* mr = world->roots().back()->GetComponent<engine::MeshRenderer>();
  m->vertices = {{-1, -1, 0}, {-1, 1, 0}, {0, 1, 0}, {0, -1, 0}, {1, 1, 0}, {1, -1, 0}};
  // Both submeshes index the same six vertices: 0 is the left square, 1 the right, and they share
  // the edge between vertices 2 and 3. The submesh number picks the entry in sharedMaterials.
  m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
  m->SetTriangles({3, 2, 4, 3, 4, 5}, 1);
  auto left = std::make_shared<engine::Material>("Sprites/Default");
  left->SetColor("_Color", {1, 0, 0, 1});
  auto right = std::make_shared<engine::Material>("Sprites/Default");
  right->SetColor("_Color", {0, 0, 1, 1});
  mr->sharedMaterials = {left, right};
  Draw(40, 40);
  EXPECT_EQ(At(10, 20).r, 255);
  EXPECT_EQ(At(10, 20).b, 0);
  EXPECT_EQ(At(30, 20).b, 255);
  EXPECT_EQ(At(30, 20).r, 0);
  // One call for each submesh, as their materials differ.
  EXPECT_EQ(renderer->stats().draw_calls, 2);

  engine::ScopedLogCapture log;
  // Only the right submesh is broken, yet the left one must vanish as well: a bad index drops the
  // whole mesh. The two draws show that the warning does not repeat.
  m->SetTriangles({3, 2, 9}, 1);
  Draw(40, 40);
  Draw(40, 40);
  EXPECT_EQ(log->Count("names vertex 9 of 6"), 1u);
  EXPECT_EQ(At(10, 20).r, 0);  // nothing of it is drawn
}

TEST_F(GeometryTest, ALineAndATrailFollowTheirPointsWidthsAndColours) {
  auto* line_go = world->CreateGameObject("Line");
  auto* line = line_go->AddComponent<engine::LineRenderer>();
  // In pixels the line runs from (4, 10) over (20, 4) to (36, 10) and is 4 pixels wide.
  line->positions = {{-0.8f, 0.5f, 0}, {0, 0.8f, 0}, {0.8f, 0.5f, 0}};
  line->startWidth = line->endWidth = 0.2f;
  line->startColor = {1, 0, 0, 1};
  line->endColor = {0, 0, 1, 1};

  auto* mover = world->CreateGameObject("Mover");
  auto* trail = mover->AddComponent<engine::TrailRenderer>();
  // Far longer than the 0.9 s stepped below, so no point ages out and all nine remain.
  trail->time = 10;
  trail->startWidth = 0.3f;
  trail->endWidth = 0.05f;
  trail->startColor = {0, 1, 0, 1};
  trail->endColor = {0, 1, 0, 0.2f};
  for (int i = 0; i <= 8; ++i) {
    // Moved before the step, so that each step finds a new position to record. The last, i = 8, is
    // (0.8, -0.5), which is pixel (36, 30).
    mover->transform()->set_localPosition({-0.8f + 0.2f * i, -0.5f + (i % 2) * 0.1f, 0});
    world->Step(*clock, 0.1);
  }
  EXPECT_EQ(trail->points().size(), 9u);
  Draw(40, 40);
  EXPECT_GT(At(5, 10).r, 180);                               // the line's red start
  EXPECT_GT(At(35, 10).b, 180);                              // and blue end
  EXPECT_EQ(At(20, 20).r + At(20, 20).g + At(20, 20).b, 0);  // between line and trail
  EXPECT_GT(At(34, 30).g, 200);                              // the trail's newest, widest, opaque end
  ExpectMatchesReference("line_and_trail");

  // Clear drops the recorded points, and with emitting off no new ones are to follow, so the pixel
  // that was bright green turns black.
  trail->Clear();
  trail->emitting = false;
  Draw(40, 40);
  EXPECT_EQ(At(34, 30).g, 0);
}

// Six steps of 0.1 s leave points aged 0, 0.1, 0.2, 0.3, 0.4 and 0.5 s. With a time of 0.25 the
// first three stay.
TEST_F(GeometryTest, TrailPointsAgeOut) {
  auto* mover = world->CreateGameObject("Mover");
  auto* trail = mover->AddComponent<engine::TrailRenderer>();
  trail->time = 0.25f;
  for (int i = 0; i < 6; ++i) {
    mover->transform()->set_localPosition({0.1f * i, 0, 0});
    world->Step(*clock, 0.1);
  }
  EXPECT_EQ(trail->points().size(), 3u);  // those of the last 0.25 s
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(GeometryTest, SpriteMasksShowSpritesInsideOrOutsideThem) {
  auto* mask_go = world->CreateGameObject("Mask");
  auto* mask = mask_go->AddComponent<engine::SpriteMask>();
  mask->sprite = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));  // the left half of the view
  mask_go->transform()->set_localPosition({-0.5f, 0, 0});
  // Twice as tall as wide: with its centre at x = -0.5 the mask spans x from -1 to 0 over the full
  // height of the view.
  mask_go->transform()->set_localScale({1, 2, 1});
  struct Case {
    engine::SpriteMaskInteraction interaction;
    bool left, right;  // drawn there
  } cases[] = {{engine::SpriteMaskInteraction::None, true, true},
               {engine::SpriteMaskInteraction::VisibleInsideMask, true, false},
               {engine::SpriteMaskInteraction::VisibleOutsideMask, false, true}};
  // One sprite serves all three cases, so each draw must apply the new interaction with nothing
  // carried over from the frame before.
  auto* sr = SpriteAt({0, 0, 0}, {1, 0, 0, 1}, nullptr, 1);
  sr->transform()->set_localScale({2, 1, 1});
  for (const auto& c : cases) {
    sr->maskInteraction = c.interaction;
    Draw(40, 40);
    EXPECT_EQ(At(10, 20).r == 255, c.left) << int(c.interaction);
    EXPECT_EQ(At(30, 20).r == 255, c.right) << int(c.interaction);
    // This pixel is inside the mask but above the sprite, so any colour here could only come from
    // the mask.
    EXPECT_EQ(At(10, 5).r + At(10, 5).g + At(10, 5).b, 0);  // the mask itself draws no colour
  }
}

}  // namespace
}  // namespace render_test
