#pragma once
// A count of changes of object-valued properties declared Stable(): wherever host code changes
// what such a property gives (a manager registered or replaced, the facade instance set or
// cleared), it calls MarkReferencesChanged(). The binding's compiled reads remember the result of
// a stable property until the count moves or the result or its owner is destroyed or unloaded.
// A double, so compiled script code reads it through the FFI as a plain number.

namespace engine {

namespace detail {
inline double g_reference_changes = 0;  // main thread only, like the scene
}  // namespace detail

inline void MarkReferencesChanged() { detail::g_reference_changes += 1; }
inline const double* ReferenceChangesAddress() { return &detail::g_reference_changes; }

}  // namespace engine
