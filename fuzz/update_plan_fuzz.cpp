// The update's manifests and versions as the update server sends them: "BundleCRC.txt" and
// "files.txt" (local and remote, compared into a plan) and version texts. Bad manifests are
// refused whole with ManifestError and leave the plan as it was; a plan only lists safe keys,
// adds what only the remote has, deletes what only the local has; the version order is strict.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "fuzz_input.h"
#include "host/version_code.h"
#include "launch/update_plan.h"
#include "launch/version.h"

namespace {

using fuzzsupport::Broken;

template <typename E>
std::set<std::string> Keys(const Kelmora::OrderedMap<E>& m) {
  std::set<std::string> keys;
  for (const E& e : m) keys.insert(e.key);
  return keys;
}

template <typename E>
void CheckPlan(const Kelmora::OrderedMap<E>& local, const Kelmora::OrderedMap<E>& remote,
               const std::map<Kelmora::FileState, std::vector<E>>& records, size_t before_add,
               size_t before_delete, size_t before_replace) {
  using Kelmora::FileState;
  const auto l = Keys(local), r = Keys(remote);
  auto check = [&](FileState s, size_t from, bool in_local, bool in_remote) {
    const auto& list = records.at(s);
    for (size_t i = from; i < list.size(); ++i) {
      const std::string& k = list[i].key;
      if (l.count(k) != in_local || r.count(k) != in_remote)
        Broken(std::string(Kelmora::FileStateName(s)) + " of '" + k + "' disagrees with the manifests");
      const std::string_view rel =
          std::string_view(k).starts_with("/lua/") ? std::string_view(k).substr(5) : k;
      if (!engine::IsSafeRelativePath(std::string(rel))) Broken("the plan names an unsafe key '" + k + "'");
    }
  };
  check(FileState::Add, before_add, false, true);
  check(FileState::Delete, before_delete, true, false);
  check(FileState::Replace, before_replace, true, true);
}

template <typename E, typename CompareFn>
void Plan(Kelmora::UpdateAbstract& plan, Kelmora::OrderedMap<E>& local, Kelmora::OrderedMap<E>& remote,
          std::map<Kelmora::FileState, std::vector<E>>& records, const std::string& a, const std::string& b,
          CompareFn compare) {
  using Kelmora::FileState;
  const size_t add = records[FileState::Add].size(), del = records[FileState::Delete].size(),
               rep = records[FileState::Replace].size(), locals = local.size();
  try {
    (plan.*compare)(a, b);
  } catch (const Kelmora::ManifestError&) {
    if (records[FileState::Add].size() != add || records[FileState::Delete].size() != del ||
        records[FileState::Replace].size() != rep || local.size() != locals)
      Broken("a refused manifest changed the plan");
    return;
  }
  CheckPlan(local, remote, records, add, del, rep);
}

void Versions(const std::string& a, const std::string& b) {
  const bool ab = Version::IsLower(a, b), ba = Version::IsLower(b, a);
  if (ab && ba) Broken("'" + a + "' and '" + b + "' are each lower than the other");
  if (Version::IsLower(a, a)) Broken("'" + a + "' is lower than itself");
  (void)Kelmora::VersionCode(a);
  (void)Version::GeneratorVersionCode(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  return 0;
}

// Parts at NUL bytes: local and remote bundle manifests, local and remote script manifests.
// Each pair also counts as two version texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto p = fuzzsupport::Parts(data, size, 4);
  Kelmora::UpdateAbstract plan;
  // A good plan first, so a refused manifest has something to leave alone.
  plan.BundleCompare("a|1|1|m\nb|2|1|m\n", "b|3|1|m\nc|1|1|m\n");
  plan.LuaFileCompare("/lua/a.lua|1\n", "/lua/b.lua|2\n");
  Plan(plan, plan.local_bundle_abs, plan.remote_bundle_abs, plan.bundle_records, p[0], p[1],
       &Kelmora::UpdateAbstract::BundleCompare);
  Plan(plan, plan.local_file_abs, plan.remote_file_abs, plan.file_records, p[2], p[3],
       &Kelmora::UpdateAbstract::LuaFileCompare);
  Versions(p[0], p[1]);
  Versions(p[2], p[3]);
  return 0;
}
