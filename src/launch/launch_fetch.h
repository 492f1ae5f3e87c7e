#pragma once
// One GET of an update file with ten resends, observed once per frame by the launch.
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "launch/launch_manager.h"

namespace Kelmora {

struct Reply {
  LaunchManager::HTTPState state = LaunchManager::HTTPState::NotReceived;
  std::string text;  // the body, or the failure text
  long status = 0;   // of a failure: 0 when no response arrived
  bool too_large = false;
};

// A failure that says nothing of the file: no answer (connect failure, time-out) or a 5xx.
bool HostDidNotAnswer(const Reply& r);

// A body longer than `max_body` is a failure (not sent again).
std::shared_ptr<Reply> GetUpdateFile(const std::string& url, size_t max_body);
// Waits until the reply has come.
engine::WaitAwaiter Answered(const std::shared_ptr<Reply>& r);
// The failure text of an answer that is not a version text.
std::string NotAVersion(const std::string& text);
// The current time stamp for "?t=".
std::string TimeStamp();
// The launch's milestones (HTTPRequest.SendFootPrint).
void SendFootPrint(int id, const std::string& info, int step);

}  // namespace Kelmora
