#pragma once
// A count of changes that can move what a pointer hits or how a screen lays out: objects made,
// destroyed, moved in the tree, (de)activated; components added, removed, enabled; transforms and
// rectangles set; members set from scripts. Passes that would give the same result when nothing
// changed (the event system's layout and idle hit test) compare it with what they last saw.
// Host code writing a public field of a component directly does not count: call
// MarkSceneChanged() after such a write when it matters before the next input.
#include <cstdint>

namespace engine {

namespace detail {
inline uint64_t g_scene_changes = 0;  // main thread only, like the scene
inline uint64_t g_size_changes = 0;
}  // namespace detail

inline void MarkSceneChanged() { ++detail::g_scene_changes, ++detail::g_size_changes; }
// A change of where things are (positions, rotations, scales) that leaves every rectangle's size
// and every preferred size as it was: remembered sizes stay valid across it.
inline void MarkSceneMoved() { ++detail::g_scene_changes; }
inline uint64_t SceneChanges() { return detail::g_scene_changes; }
// Counts every scene change except moves: what remembered rectangles and sizes are checked against.
inline uint64_t SizeChanges() { return detail::g_size_changes; }

}  // namespace engine
