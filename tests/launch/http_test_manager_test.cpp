/*
 * Clicks the buttons of the HTTP test window against a real server and checks the text shown for a
 * success, a failure and a batch of requests.
 */
#include "launch/http_test_manager.h"

#include <gtest/gtest.h>

#include "launch/launch_fixture.h"

namespace launchtest {
namespace {

class HttpTestManagerTest : public LaunchTest {};

TEST_F(HttpTestManagerTest, WindowButtonsFetchAndShowTheAnswers) {
  fs::create_directories(work.path() / "upd/a");
  std::ofstream(work.path() / "upd/a/version.txt") << "3.2.1";
  Serve();
  host.Start();
  auto* m = host.facade()->GetHttpTestManager();
  m->URLHead = server->base_url() + "a/";
  // No such folder is written, so fetches under this address fail.
  m->URLHead_NEW = server->base_url() + "missing/";
  m->Begin();
  m->Begin();
  ASSERT_NE(m->window(), nullptr);
  EXPECT_EQ(m->window()->gameObject()->transform()->parent(), nullptr) << "no BOTTOM in a development scene";
  // Returns the last text even when time runs out, so the comparison fails and shows it.
  auto wait = [&](const std::string& text) {
    for (int i = 0; i < 5000 && m->window()->Content->text.find(text) == std::string::npos; ++i) Idle(1);
    return m->window()->Content->text;
  };
  ASSERT_TRUE(m->window()->SendNew->Click());
  EXPECT_EQ(wait("输出"), "输出 version_text：3.2.1");
  ASSERT_TRUE(m->window()->SendSDK->Click());
  EXPECT_EQ(wait("错误").rfind(" 获取版本号错误: ", 0), 0u);
  ASSERT_TRUE(m->window()->SendLot->Click());
  EXPECT_EQ(wait("完成"), "完成");
  // The batch logs one line per answer, a hundred in all.
  EXPECT_EQ(log->Count("=== FINISH ==="), 100u);
  EXPECT_TRUE(log->Contains("=== FINISH ===100 3.2.1"));
}

}  // namespace
}  // namespace launchtest
