#include "engine/nav/nav_mesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"

namespace engine {

ENGINE_DEFINE_TYPE(NavMeshSurface, "engine.NavMeshSurface")
ENGINE_DEFINE_TYPE(NavMeshAgent, "engine.NavMeshAgent")

namespace {
std::vector<NavMeshSurface*>& Surfaces() {
  static std::vector<NavMeshSurface*> s;
  return s;
}

// Recast's ground is x-z with y up; ours is x-y.
void ToNav(Vector3 p, float out[3]) {
  out[0] = p.x;
  out[1] = 0;
  out[2] = p.y;
}

struct Box {
  float minx, miny, maxx, maxy;
};

Box ObstacleBox(const GameObject& go) {
  Vector3 p = go.transform()->position();
  if (auto* box = go.GetComponent<BoxCollider2D>()) {
    Vector3 s = go.transform()->lossyScale();
    float hx = box->size.x * s.x / 2, hy = box->size.y * s.y / 2;
    float cx = p.x + box->offset.x * s.x, cy = p.y + box->offset.y * s.y;
    return {cx - hx, cy - hy, cx + hx, cy + hy};
  }
  Vector3 s = go.transform()->lossyScale();
  return {p.x - s.x / 2, p.y - s.y / 2, p.x + s.x / 2, p.y + s.y / 2};
}

struct RecastParts {
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastParts() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};
}  // namespace

struct NavMeshSurface::Mesh {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  ~Mesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

NavMeshSurface::NavMeshSurface() = default;
NavMeshSurface::~NavMeshSurface() { std::erase(Surfaces(), this); }

void NavMeshSurface::OnDestroy() {
  std::erase(Surfaces(), this);
  mesh_.reset();
}

bool NavMeshSurface::built() const { return mesh_ != nullptr; }

NavMeshSurface* NavMeshSurface::Active() {
  auto& s = Surfaces();
  return s.empty() ? nullptr : s.back();
}

bool NavMeshSurface::Build() {
  mesh_.reset();
  std::erase(Surfaces(), this);
  if (size.x <= 0 || size.y <= 0 || cellSize <= 0) return false;
  Vector3 c = transform()->position();
  const float x0 = c.x - size.x / 2, x1 = c.x + size.x / 2, y0 = c.y - size.y / 2, y1 = c.y + size.y / 2;
  // The ground: two triangles, wound so that Recast sees them facing up.
  const float verts[] = {x0, 0, y0, x1, 0, y0, x1, 0, y1, x0, 0, y1};
  const int tris[] = {0, 2, 1, 0, 3, 2};
  unsigned char areas[2] = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};

  rcConfig cfg{};
  cfg.cs = cellSize;
  cfg.ch = 0.1f;
  cfg.walkableSlopeAngle = 45;
  cfg.walkableHeight = 10;
  cfg.walkableClimb = 2;
  cfg.walkableRadius = static_cast<int>(std::ceil(agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 4;
  cfg.mergeRegionArea = 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  cfg.bmin[0] = x0, cfg.bmin[1] = -1, cfg.bmin[2] = y0;
  cfg.bmax[0] = x1, cfg.bmax[1] = 1, cfg.bmax[2] = y1;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcContext ctx(false);
  RecastParts p;
  p.hf = rcAllocHeightfield();
  p.chf = rcAllocCompactHeightfield();
  p.cset = rcAllocContourSet();
  p.pmesh = rcAllocPolyMesh();
  p.dmesh = rcAllocPolyMeshDetail();
  if (!p.hf || !p.chf || !p.cset || !p.pmesh || !p.dmesh) return false;
  if (!rcCreateHeightfield(&ctx, *p.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;
  if (!rcRasterizeTriangles(&ctx, verts, 4, tris, areas, 2, *p.hf, cfg.walkableClimb)) return false;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *p.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *p.hf);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.hf, *p.chf)) return false;
  // Obstacles are cut out before the erosion, so agents keep their radius from them too.
  for (const auto& h : obstacles) {
    if (!h) continue;
    Box b = ObstacleBox(*h);
    const float poly[] = {b.minx, 0, b.miny, b.maxx, 0, b.miny, b.maxx, 0, b.maxy, b.minx, 0, b.maxy};
    rcMarkConvexPolyArea(&ctx, poly, 4, -1, 1, RC_NULL_AREA, *p.chf);
  }
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *p.chf)) return false;
  if (!rcBuildDistanceField(&ctx, *p.chf)) return false;
  if (!rcBuildRegions(&ctx, *p.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
  if (!rcBuildContours(&ctx, *p.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *p.cset)) return false;
  if (!rcBuildPolyMesh(&ctx, *p.cset, cfg.maxVertsPerPoly, *p.pmesh)) return false;
  if (!rcBuildPolyMeshDetail(&ctx, *p.pmesh, *p.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                             *p.dmesh))
    return false;
  if (p.pmesh->npolys == 0) return false;
  for (int i = 0; i < p.pmesh->npolys; ++i) p.pmesh->flags[i] = 1;

  dtNavMeshCreateParams params{};
  params.verts = p.pmesh->verts;
  params.vertCount = p.pmesh->nverts;
  params.polys = p.pmesh->polys;
  params.polyAreas = p.pmesh->areas;
  params.polyFlags = p.pmesh->flags;
  params.polyCount = p.pmesh->npolys;
  params.nvp = p.pmesh->nvp;
  params.detailMeshes = p.dmesh->meshes;
  params.detailVerts = p.dmesh->verts;
  params.detailVertsCount = p.dmesh->nverts;
  params.detailTris = p.dmesh->tris;
  params.detailTriCount = p.dmesh->ntris;
  params.walkableHeight = static_cast<float>(cfg.walkableHeight) * cfg.ch;
  params.walkableRadius = agentRadius;
  params.walkableClimb = static_cast<float>(cfg.walkableClimb) * cfg.ch;
  rcVcopy(params.bmin, p.pmesh->bmin);
  rcVcopy(params.bmax, p.pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int data_size = 0;
  if (!dtCreateNavMeshData(&params, &data, &data_size)) return false;
  auto mesh = std::make_unique<Mesh>();
  mesh->nav = dtAllocNavMesh();
  if (!mesh->nav || dtStatusFailed(mesh->nav->init(data, data_size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    return false;
  }
  mesh->query = dtAllocNavMeshQuery();
  if (!mesh->query || dtStatusFailed(mesh->query->init(mesh->nav, 2048))) return false;
  mesh_ = std::move(mesh);
  Surfaces().push_back(this);
  return true;
}

std::vector<Vector3> NavMeshSurface::FindPath(Vector3 from, Vector3 to) const {
  std::vector<Vector3> out;
  if (!mesh_) return out;
  constexpr int kMax = 256;
  dtQueryFilter filter;
  const float extents[3] = {2, 2, 2};
  float a[3], b[3], na[3], nb[3];
  ToNav(from, a);
  ToNav(to, b);
  dtPolyRef start = 0, end = 0;
  mesh_->query->findNearestPoly(a, extents, &filter, &start, na);
  mesh_->query->findNearestPoly(b, extents, &filter, &end, nb);
  if (!start || !end) return out;
  dtPolyRef polys[kMax];
  int npolys = 0;
  if (dtStatusFailed(mesh_->query->findPath(start, end, na, nb, &filter, polys, &npolys, kMax)) ||
      npolys == 0)
    return out;
  float goal[3] = {nb[0], nb[1], nb[2]};
  // A partial path ends at the nearest reachable point of its last polygon.
  if (polys[npolys - 1] != end) mesh_->query->closestPointOnPoly(polys[npolys - 1], nb, goal, nullptr);
  float straight[kMax * 3];
  int count = 0;
  mesh_->query->findStraightPath(na, goal, polys, npolys, straight, nullptr, nullptr, &count, kMax);
  for (int i = 0; i < count; ++i) out.push_back({straight[i * 3], straight[i * 3 + 2], to.z});
  // The first corner is the start itself.
  if (!out.empty()) out.erase(out.begin());
  return out;
}

void NavMeshSurface::Reflect(ClassBuilder<NavMeshSurface>& c) {
  c.Field("size", &NavMeshSurface::size);
  c.Field("cellSize", &NavMeshSurface::cellSize);
  c.Field("agentRadius", &NavMeshSurface::agentRadius);
  c.Field("obstacles", &NavMeshSurface::obstacles);
  c.Method("Build", &NavMeshSurface::Build);
}

// --- NavMeshAgent ---

Vector3 NavMeshAgent::position() const { return transform()->position(); }

bool NavMeshAgent::SetDestination(Vector3 target) {
  destination = target;
  path.clear();
  if (auto* surface = NavMeshSurface::Active()) {
    path = surface->FindPath(position(), target);
    // Standing on the goal's polygon already, or off the mesh: the goal itself.
    if (!path.empty()) return true;
  }
  path.assign(1, target);
  return true;
}

void NavMeshAgent::Update() {
  if (isStopped || path.empty()) return;
  float budget = speed * static_cast<float>(world().time().deltaTime);
  Vector3 p = transform()->position();
  while (!path.empty() && budget > 0) {
    Vector3 d = path.front() - p;
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len <= budget) {
      p = path.front();
      budget -= len;
      path.erase(path.begin());
    } else {
      p = p + d * (budget / len);
      budget = 0;
    }
  }
  transform()->set_position(p);
}

void NavMeshAgent::Reflect(ClassBuilder<NavMeshAgent>& c) {
  c.Field("speed", &NavMeshAgent::speed);
  c.Field("radius", &NavMeshAgent::radius);
  c.Field("isStopped", &NavMeshAgent::isStopped);
  c.Field("destination", &NavMeshAgent::destination);
  c.Method("SetDestination", &NavMeshAgent::SetDestination);
  c.Method("ResetPath", &NavMeshAgent::ResetPath);
}

}  // namespace engine
