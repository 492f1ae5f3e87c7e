/*
 * Adds `pack` with two subcommands, one that builds bundles and one that builds a whole release.
 * Parsing only fills a shared options object for each and stores a closure in `run`; the building
 * happens when that closure is called. The closures turn a ContentError into a logged message and
 * exit code 1, and log a summary with exit code 0 on success.
 */
#include "app/commands.h"

#include <fmt/format.h>

#include "engine/core/log.h"
#include "pack/bundle_builder.h"
#include "pack/release_builder.h"

namespace app {

// `kelmora pack <what> ...`: the content pipeline. Each kind of output is its own subcommand.
void AddPackCommand(CLI::App& cli, CommandResult& run) {
  auto* pack = cli.add_subcommand("pack", "Build content the host reads: bundles, route table, manifests");
  // A bare `kelmora pack` is a parse error, so exactly one kind of output is chosen per call.
  pack->require_subcommand(1);
  struct BundleArgs {
    std::string content, out;
  };
  auto args = std::make_shared<BundleArgs>();
  auto* bundles = pack->add_subcommand(
      "bundles", "Build asset bundles, the index bundle with its dependency manifest and PathMatcher.txt");
  bundles->add_option("content-dir", args->content, "Content folder (with bundles.txt)")
      ->required()
      ->check(CLI::ExistingDirectory);
  bundles->add_option("out-dir", args->out, "Output folder (gets AssetBundles/ and PathMatcher.txt)")
      ->required();
  bundles->callback([args, &run] {
    run = [args] {
      try {
        pack::BundleSet set = pack::BuildBundles(args->content, args->out);
        // The index bundle is held apart from `set.bundles`, so the total starts with its size: an
        // index of 100 bytes and bundles of 300 and 50 give 450. The bundle count in the log is
        // that of `set.bundles` alone.
        size_t bytes = set.index_bundle.size();
        for (const auto& b : set.bundles) bytes += b.bytes.size();
        engine::Log::InfoF("pack bundles: {} bundles, {} routes, {} bytes written to {}", set.bundles.size(),
                           set.routes.size(), bytes, args->out);
        return 0;
      } catch (const pack::ContentError& e) {
        engine::Log::ErrorF("pack bundles: {}", e.what());
        return 1;
      }
    };
  });

  auto rel = std::make_shared<pack::ReleaseOptions>();
  auto* release = pack->add_subcommand(
      "release", "Build the package data directory and the update-server tree of one version");
  release
      ->add_option("content-dir", rel->content_dir,
                   "Content folder (lua/ with the scripts, content/ with bundles.txt)")
      ->required()
      ->check(CLI::ExistingDirectory);
  release->add_option("--version", rel->version, "Version of this content, e.g. 1.0.1")->required();
  release->add_option("--package", rel->package_dir,
                      "Package data directory to write (its StreamingAssets/)");
  release->add_option("--update", rel->update_dir, "Update-server tree to add this version to");
  release->add_option(
      "--hard-version", rel->hard_version,
      "Lowest package version allowed to run (default: keep the tree's; a new tree takes this "
      "version when --package is given too, and needs it otherwise)");
  release
      ->add_option("--sign-key", rel->sign_key,
                   "Ed25519 private key (PEM) to sign version.txt and the manifests")
      ->check(CLI::ExistingFile);
  release
      ->add_option("--previous", rel->previous,
                   "Earlier update tree, version folder or package: write bundle patches from its "
                   "bundles (repeat for more)")
      ->check(CLI::ExistingDirectory);
  release->callback([rel, &run] {
    run = [rel] {
      // Neither output option is required by itself, so the rule that at least one must be given
      // is checked here, before any building starts.
      if (rel->package_dir.empty() && rel->update_dir.empty()) {
        engine::Log::Error("pack release: give --package <dir>, --update <dir> or both");
        return 1;
      }
      try {
        pack::ReleaseSummary s = pack::BuildRelease(*rel);
        // The last three placeholders become empty text when their option was not given. With only
        // --update out and no --previous, a line reads "pack release 1.0.1: 3 bundles, 5 scripts,
        // update tree out".
        engine::Log::InfoF("pack release {}: {} bundles, {} scripts{}{}{}", rel->version, s.bundles,
                           s.scripts,
                           rel->previous.empty() ? "" : fmt::format(", {} bundle patches", s.patches),
                           rel->package_dir.empty() ? "" : ", package " + rel->package_dir,
                           rel->update_dir.empty() ? "" : ", update tree " + rel->update_dir);
        if (!s.public_key.empty())
          engine::Log::InfoF("pack release: signed; update_public_key {}", s.public_key);
        return 0;
      } catch (const pack::ContentError& e) {
        engine::Log::ErrorF("pack release: {}", e.what());
        return 1;
      } catch (const std::exception& e) {
        // Failures of other kinds, such as a filesystem error, also end as a logged message and
        // exit code 1 instead of leaving the closure.
        engine::Log::ErrorF("pack release: {}", e.what());
        return 1;
      }
    };
  });
}

}  // namespace app
