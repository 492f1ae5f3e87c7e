#include "app/commands.h"
#include "engine/log.h"
#include "pack/bundle_builder.h"

namespace app {

// `kelmora pack <what> ...`: the content pipeline. Each kind of output is its own subcommand.
void AddPackCommand(CLI::App& cli, CommandResult& run) {
  auto* pack = cli.add_subcommand("pack", "Build content the host reads: bundles, route table, manifests");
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
}

}  // namespace app
