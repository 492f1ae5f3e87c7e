/*
 * Loads a package or local file piece by piece as the request is polled. The first Advance opens
 * the source and sizes the buffer, and each call reads the next chunk until read_ reaches the end.
 * A failure also ends the request, leaving its reason in error_. Once the bytes are complete,
 * assetBundle() parses them on demand and keeps the result.
 */
#include "engine/assets/url_request.h"

#include "engine/assets/asset_bundle.h"
#include "engine/assets/package_files.h"

namespace engine {

ENGINE_DEFINE_TYPE(UrlRequest, "engine.UrlRequest")

namespace {
// Errors name the file: "file://" dropped from a local URL.
std::string FilePathOf(const std::string& url) { return url.starts_with("file://") ? url.substr(7) : url; }
}  // namespace

std::shared_ptr<UrlRequest> UrlRequest::Get(std::string url) {
  return std::make_shared<UrlRequest>(std::move(url));
}

bool UrlRequest::Advance() {
  if (!opened_) {
    opened_ = true;
    if (url_.starts_with("http://") || url_.starts_with("https://")) {
      error_ = "unsupported URL (network URLs go through the HTTP layer): " + url_;
      return true;
    }
    std::string why;
    source_ = OpenPackageFile(url_, &why);
    if (!source_) {
      error_ = "cannot open " + url_ + ": " + why;
      return true;
    }
    bytes_.resize(size_t(source_->size()));
  }
  // A file of 2.5 MiB takes three steps of 1, 1 and 0.5 MiB. An empty file gives n = 0, skips the
  // read and finishes in its first step.
  size_t n = size_t(std::min<uint64_t>(kChunk, bytes_.size() - read_));
  if (n > 0 && !source_->ReadAt(read_, std::span<uint8_t>(bytes_.data() + read_, n))) {
    error_ = "cannot read " + url_;
    // Drops the unread tail, so bytes() holds just the chunks that arrived.
    bytes_.resize(size_t(read_));
    source_.reset();
    return true;
  }
  read_ += n;
  progress_ = bytes_.empty() ? 1.0f : float(double(read_) / double(bytes_.size()));
  if (read_ < bytes_.size()) return false;
  source_.reset();
  return true;
}

std::shared_ptr<AssetBundle> UrlRequest::assetBundle() {
  // Calling isDone() here also counts as a poll and may do a step. A recorded error stops later
  // calls from parsing the bytes again.
  if (bundle_ || !isDone() || !error_.empty()) return bundle_;
  std::string err;
  bundle_ = AssetBundle::LoadFromMemory(bytes_, AssetBundle::NameOfPath(url_), &err, FilePathOf(url_));
  if (!bundle_) error_ = err;
  return bundle_;
}

void UrlRequest::Reflect(ClassBuilder<UrlRequest>& c) {
  c.Property("url", [](UrlRequest& r) { return r.url(); });
  c.Property("error", [](UrlRequest& r) { return r.error(); });
  c.Property("text", [](UrlRequest& r) { return r.text(); });
}

}  // namespace engine
