/*
 * Turns ground triangles and obstacle polygons into a single Detour tile and answers nearest-point
 * and path queries on it. Build runs Recast's stages in a fixed order: rasterize the ground into
 * cells, cut the obstacles, erode by the agent radius, trace regions into polygons, then pack
 * those for Detour. Each stage reads the result of the one before, so a failure ends the build
 * with null and a message. The queries go through `query_`, which refers to `mesh_`; the NavMesh
 * owns both.
 */
#include "engine/nav/nav_mesh.h"

#include <fmt/format.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Recast works in (x, height, z); the scene's plane is (x, y).
void ToRecast(Vector2 p, float* out) {
  out[0] = p.x;
  out[1] = 0;
  out[2] = p.y;
}

constexpr float kCellHeight = 0.1f;
// Sizes the stack buffers in FindPath, for the polygons crossed as well as the corners returned.
constexpr int kMaxPolys = 512;
// About 16.8 million cells; at a cell size of 0.1 that is a square of roughly 409 units a side.
constexpr int kMaxGridCells = 4096 * 4096;

// Passes a Recast object to its matching free function at the end of the scope, so the early
// returns in Build need no cleanup. `p` may be null after a failed allocation, which Recast's free
// functions accept.
template <typename T, void (*Free)(T*)>
struct Owned {
  T* p;
  explicit Owned(T* v) : p(v) {}
  ~Owned() { Free(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

}  // namespace

// The query refers to the mesh, so it is freed first. Both functions accept null, which matters
// when Build gives up with only part of the object made.
NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

std::unique_ptr<NavMesh> NavMesh::Build(const NavMeshBuild& in, std::string* error) {
  if (in.ground_vertices.empty() || in.ground_triangles.size() < 3 || in.ground_triangles.size() % 3 != 0) {
    *error = "no ground: give vertices and three indices per triangle";
    return nullptr;
  }
  // Negated comparisons refuse NaN too, since `>=` is false for it.
  if (!(in.cell_size >= 0.01f) || !(in.agent_radius >= 0) || !std::isfinite(in.cell_size) ||
      !std::isfinite(in.agent_radius)) {
    *error = "cell size must be at least 0.01 and the agent radius finite and not negative";
    return nullptr;
  }
  const int nv = static_cast<int>(in.ground_vertices.size());
  // Must come before the winding step, which indexes `verts` with these values directly.
  for (int i : in.ground_triangles)
    if (i < 0 || i >= nv) {
      *error = fmt::format("triangle index {} is outside the {} vertices", i, nv);
      return nullptr;
    }
  std::vector<float> verts(static_cast<size_t>(nv) * 3);
  // The ground lies at height 0 inside a fixed range of -1 to 2; only x and z grow with the
  // vertices.
  float bmin[3] = {INFINITY, -1, INFINITY}, bmax[3] = {-INFINITY, 2, -INFINITY};
  for (int i = 0; i < nv; ++i) {
    const Vector2 v = in.ground_vertices[static_cast<size_t>(i)];
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      *error = fmt::format("vertex {} is not a finite point", i);
      return nullptr;
    }
    ToRecast(v, &verts[static_cast<size_t>(i) * 3]);
    bmin[0] = std::min(bmin[0], v.x), bmax[0] = std::max(bmax[0], v.x);
    bmin[2] = std::min(bmin[2], v.y), bmax[2] = std::max(bmax[2], v.y);
  }
  int w = 0, h = 0;
  // Each side is rounded to whole cells: 20 by 10 units at 0.1 give 200 x 100, and a side under
  // half a cell gives 0 and is refused. The product is taken in double because two large ints
  // could overflow.
  rcCalcGridSize(bmin, bmax, in.cell_size, &w, &h);
  if (w <= 0 || h <= 0 || static_cast<double>(w) * h > kMaxGridCells) {
    *error = fmt::format("the ground is {} x {} cells of {}: give a larger cell size", w, h, in.cell_size);
    return nullptr;
  }

  // Units are mixed: heights, radius, edge length and simplification error count cells, region
  // areas count cells of surface, and the detail sampling values are world units.
  rcConfig cfg{};
  cfg.cs = in.cell_size;
  cfg.ch = kCellHeight;
  cfg.width = w;
  cfg.height = h;
  cfg.walkableSlopeAngle = 45;
  cfg.walkableHeight = 2;
  cfg.walkableClimb = 1;
  // Rounded up so that whole cells do not shrink the clearance: 0.5 at a cell size of 0.2 is 2.5,
  // which becomes 3 cells or 0.6 units.
  cfg.walkableRadius = static_cast<int>(std::ceil(in.agent_radius / in.cell_size));
  cfg.maxEdgeLen = static_cast<int>(12 / in.cell_size);
  cfg.maxSimplificationError = 1.0f;
  cfg.minRegionArea = 4;
  cfg.mergeRegionArea = 400;
  // Six is Detour's limit; dtCreateNavMeshData refuses polygons with more vertices.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = in.cell_size * 6;
  cfg.detailSampleMaxError = kCellHeight;
  rcVcopy(cfg.bmin, bmin);
  rcVcopy(cfg.bmax, bmax);

  rcContext ctx(false);
  const int nt = static_cast<int>(in.ground_triangles.size() / 3);
  Owned<rcHeightfield, rcFreeHeightField> hf(rcAllocHeightfield());
  // The ground is flat, so each triangle is given the walkable area directly instead of going
  // through a slope test.
  std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_WALKABLE_AREA);
  // Ground triangles face up whichever way round they are given.
  std::vector<int> tris(in.ground_triangles);
  for (size_t t = 0; t < tris.size(); t += 3) {
    const float* a = &verts[static_cast<size_t>(tris[t]) * 3];
    const float* b = &verts[static_cast<size_t>(tris[t + 1]) * 3];
    const float* c = &verts[static_cast<size_t>(tris[t + 2]) * 3];
    // For a (0,0), b (1,0), c (0,1) the value is 1, meaning the normal points down in Recast's
    // axes, so b and c change places.
    const float cross = (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
    if (cross > 0) std::swap(tris[t + 1], tris[t + 2]);
  }
  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
  Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  // The order within the condition matters: the null checks guard the dereferences after them, and
  // each later call fills what the next one reads.
  if (!hf.p || !chf.p || !cset.p || !pmesh.p || !dmesh.p ||
      !rcCreateHeightfield(&ctx, *hf.p, w, h, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
      !rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf.p,
                            cfg.walkableClimb) ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p, *chf.p)) {
    *error = "the ground could not be rasterized";
    return nullptr;
  }
  // Obstacles are cut out before the erosion, so the agent radius keeps clear of them too.
  for (const auto& poly : in.obstacles) {
    if (poly.size() < 3) continue;
    std::vector<float> pv(poly.size() * 3);
    for (size_t i = 0; i < poly.size(); ++i) ToRecast(poly[i], &pv[i * 3]);
    // The height range -1 to 2 is that of the whole grid, so the ground cells under the polygon
    // are caught.
    rcMarkConvexPolyArea(&ctx, pv.data(), static_cast<int>(poly.size()), -1, 2, RC_NULL_AREA, *chf.p);
  }
  // The border size of 0 fits a mesh of one tile, which has no neighbours to join.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p) || !rcBuildDistanceField(&ctx, *chf.p) ||
      !rcBuildRegions(&ctx, *chf.p, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
      !rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset.p) ||
      !rcBuildPolyMesh(&ctx, *cset.p, cfg.maxVertsPerPoly, *pmesh.p) ||
      !rcBuildPolyMeshDetail(&ctx, *pmesh.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError,
                             *dmesh.p)) {
    *error = "the navigation mesh could not be built";
    return nullptr;
  }
  // Tested here to give this case its own message; dtCreateNavMeshData would refuse an empty mesh
  // too, but with the text about vertices.
  if (pmesh.p->npolys == 0) {
    *error = "nothing is walkable: the ground is smaller than the agent or covered by obstacles";
    return nullptr;
  }
  // A default dtQueryFilter passes only polygons with at least one flag set, so without this step
  // the searches would find nothing.
  for (int i = 0; i < pmesh.p->npolys; ++i) pmesh.p->flags[i] = pmesh.p->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  dtNavMeshCreateParams params{};
  params.verts = pmesh.p->verts;
  params.vertCount = pmesh.p->nverts;
  params.polys = pmesh.p->polys;
  params.polyAreas = pmesh.p->areas;
  params.polyFlags = pmesh.p->flags;
  params.polyCount = pmesh.p->npolys;
  params.nvp = pmesh.p->nvp;
  params.detailMeshes = dmesh.p->meshes;
  params.detailVerts = dmesh.p->verts;
  params.detailVertsCount = dmesh.p->nverts;
  params.detailTris = dmesh.p->tris;
  params.detailTriCount = dmesh.p->ntris;
  // Back from cells to world units: 2 cells of 0.1 are 0.2, and the climb of 1 cell is 0.1. The
  // radius is passed as it was given.
  params.walkableHeight = cfg.walkableHeight * cfg.ch;
  params.walkableRadius = in.agent_radius;
  params.walkableClimb = cfg.walkableClimb * cfg.ch;
  rcVcopy(params.bmin, pmesh.p->bmin);
  rcVcopy(params.bmax, pmesh.p->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    *error = "the navigation mesh data could not be made (too many vertices for one tile?)";
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<NavMesh> out(new NavMesh());
  out->mesh_ = dtAllocNavMesh();
  out->query_ = dtAllocNavMeshQuery();
  // The mesh owns the data only once it has opened it.
  if (!out->mesh_ || !out->query_ || dtStatusFailed(out->mesh_->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    *error = "the navigation mesh could not be opened";
    return nullptr;
  }
  // 2048 is the number of search nodes; a search that uses them up ends with a partial path. The
  // tile data belongs to the mesh by now, so returning frees everything through `out`.
  if (dtStatusFailed(out->query_->init(out->mesh_, 2048))) {
    *error = "the navigation mesh could not be searched";
    return nullptr;
  }
  // The longer side of the ground, used as a half size. Ground from 0 to 20 gives 20, so a query
  // at x = 35 still reaches it while one at x = 45 finds nothing.
  out->extent_ = std::max({bmax[0] - bmin[0], bmax[2] - bmin[2], 1.0f});
  return out;
}

bool NavMesh::Nearest(Vector2 p, Vector2* out) const {
  dtQueryFilter filter;
  const float ext[3] = {extent_, 4, extent_};
  float pt[3], nearest[3];
  ToRecast(p, pt);
  dtPolyRef ref = 0;
  // The search can succeed and still find no polygon in the box, leaving `ref` at 0, so both are
  // tested. `out` is untouched on false.
  if (dtStatusFailed(query_->findNearestPoly(pt, ext, &filter, &ref, nearest)) || !ref) return false;
  *out = {nearest[0], nearest[2]};
  return true;
}

std::vector<Vector2> NavMesh::FindPath(Vector2 from, Vector2 to) const {
  dtQueryFilter filter;
  const float ext[3] = {extent_, 4, extent_};
  float a[3], b[3], sa[3], sb[3];
  ToRecast(from, a);
  ToRecast(to, b);
  dtPolyRef start = 0, end = 0;
  if (dtStatusFailed(query_->findNearestPoly(a, ext, &filter, &start, sa)) || !start ||
      dtStatusFailed(query_->findNearestPoly(b, ext, &filter, &end, sb)) || !end)
    return {};
  dtPolyRef polys[kMaxPolys];
  int npolys = 0;
  if (dtStatusFailed(query_->findPath(start, end, sa, sb, &filter, polys, &npolys, kMaxPolys)) || npolys == 0)
    return {};
  // A partial path ends at the reachable point nearest the goal.
  if (polys[npolys - 1] != end) query_->closestPointOnPoly(polys[npolys - 1], sb, sb, nullptr);
  // Pulls the route tight into corners, three floats each. The first is the start `sa`, which
  // callers have to expect.
  float straight[kMaxPolys * 3];
  int n = 0;
  if (dtStatusFailed(
          query_->findStraightPath(sa, sb, polys, npolys, straight, nullptr, nullptr, &n, kMaxPolys)))
    return {};
  std::vector<Vector2> corners;
  for (int i = 0; i < n; ++i) corners.push_back({straight[i * 3], straight[i * 3 + 2]});
  return corners;
}

int NavMesh::PolygonCount() const {
  // The const pointer selects the public getTile; the non-const overload is private. Build makes a
  // single tile, so index 0 holds the whole mesh.
  const dtNavMesh* m = mesh_;
  const dtMeshTile* tile = m->getTile(0);
  return tile && tile->header ? tile->header->polyCount : 0;
}

}  // namespace engine
