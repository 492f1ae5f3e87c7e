#pragma once
// The one network thread of the HTTP layer: every GET and download runs as a transfer in a single
// curl multi handle, so many transfers share one thread and its connection cache. Transfers are
// queued here and added to the multi handle at once; how many run together is the caller's choice.
#include <curl/curl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Kelmora {

// One transfer. Every hook runs on the network thread, one at a time.
class CurlTransfer {
 public:
  virtual ~CurlTransfer() = default;
  // Sets the URL and options on a fresh handle (the worker sets the data and header hooks). A
  // false return ends the transfer before it starts; OnDone then sees `error`.
  virtual bool Configure(CURL* easy, std::string& error) = 0;
  // A header line of a response, without its line break.
  virtual void OnHeader(std::string_view line) {}
  // Body bytes; false aborts the transfer.
  virtual bool OnData(const char* data, size_t size) = 0;
  // The end: `code` is CURLE_OK for a complete response of any status; `error` is curl's text.
  virtual void OnDone(CURLcode code, long status, const std::string& error) = 0;

 protected:
  // The status of the response being received (0 before one); inside OnHeader and OnData.
  long ResponseCode() const;
  // The announced body length of that response; -1 when not announced.
  int64_t ContentLength() const;

 private:
  friend class CurlWorker;
  enum class Phase { Idle, Queued, Running, Done };
  Phase phase_ = Phase::Idle;  // guarded by the worker's lock
  CURL* easy_ = nullptr;       // network thread only
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

class CurlWorker {
 public:
  // The process-wide worker, started on first use.
  static CurlWorker& Shared();

  CurlWorker();
  ~CurlWorker();
  CurlWorker(const CurlWorker&) = delete;
  CurlWorker& operator=(const CurlWorker&) = delete;

  // Queues a transfer; it starts on the network thread's next round.
  void Start(std::shared_ptr<CurlTransfer> transfer);
  // Ends a transfer and returns once the network thread has let go of it: no hook of it runs after
  // this. Does nothing for a transfer that has ended. Never call it from a hook.
  void Cancel(const std::shared_ptr<CurlTransfer>& transfer);

 private:
  void Run();
  void AddQueued();
  void CancelRequested();
  void Finish(CURL* easy, CURLcode code);
  void Release(CURL* easy);

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::shared_ptr<CurlTransfer>> queued_;
  std::vector<std::shared_ptr<CurlTransfer>> cancel_;
  bool quit_ = false;

  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> running_;  // network thread only
  std::thread thread_;
};

}  // namespace Kelmora
