#pragma once
// The URL loader for package and local files: "file://" + path, "jar:file://" + archive + "!/" +
// entry, or a plain path. A request reads its file over the frames it is polled in (a chunk per
// frame), so a large file never stalls one frame; network URLs are the HTTP layer's job.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/bundle_file.h"
#include "engine/core/async_operation.h"

namespace engine {

class AssetBundle;

class UrlRequest : public AsyncOperation {
  ENGINE_OBJECT(UrlRequest, AsyncOperation)

 public:
  static constexpr size_t kChunk = 1 << 20;

  static std::shared_ptr<UrlRequest> Get(std::string url);
  explicit UrlRequest(std::string url) : url_(std::move(url)) {}

  const std::string& url() const { return url_; }
  // Empty unless the request failed; set once done.
  const std::string& error() const { return error_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
  // The bytes opened as an asset bundle (named after the URL's path); null with error() set
  // when they are not a valid bundle. Once per request.
  std::shared_ptr<AssetBundle> assetBundle();

  static void Reflect(ClassBuilder<UrlRequest>& c);

 protected:
  bool Advance() override;

 private:
  std::string url_, error_;
  std::unique_ptr<ByteSource> source_;
  std::vector<uint8_t> bytes_;
  uint64_t read_ = 0;
  bool opened_ = false;
  std::shared_ptr<AssetBundle> bundle_;
};

}  // namespace engine
