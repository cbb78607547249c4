// Channel ids: the pipe they name, their secret, and generated ids.
#include "ipc/channel_id.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

namespace ks {
namespace ipc {
namespace {

TEST(ChannelIdTest, PipeNameAndSecret) {
  struct Case {
    const char* id;
    const wchar_t* pipe;
    int32_t secret;
  };
  const Case cases[] = {
      {"abc", L"\\\\.\\pipe\\chrome.abc", 0},
      {"1234.0.567\\89", L"\\\\.\\pipe\\chrome.1234.0.56", 89},  // the last character before \ is dropped
      {"kestro-oem-7", L"\\\\.\\pipe\\chrome.kestro-oem-7", 0},
      {"x\\notanumber", L"\\\\.\\pipe\\chrome.", 0},
      {"\\5", L"\\\\.\\pipe\\chrome.", 5},
      {"ab\\99999999999", L"\\\\.\\pipe\\chrome.a", 0},  // out of range: no secret
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const PipeName name = PipeNameForChannelId(c.id);
    EXPECT_EQ(name.name, c.pipe);
    EXPECT_EQ(name.secret, c.secret);
  }
  // UTF-8 ids become UTF-16 pipe names.
  EXPECT_EQ(PipeNameForChannelId("\xC3\xA9t\xC3\xA9").name, L"\\\\.\\pipe\\chrome.\u00E9t\u00E9");
}

TEST(ChannelIdTest, GeneratedIdsCarryProcessCounterRandomAndSecret) {
  std::set<std::string> seen;
  unsigned previous_counter = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string id = GenerateVerifiedChannelId("");
    ASSERT_TRUE(seen.insert(id).second) << id;
    unsigned long pid = 0;
    unsigned counter = 0;
    long random = -1, secret = -1;
    int consumed = 0;
    ASSERT_EQ(std::sscanf(id.c_str(), "%lu.%u.%ld\\%ld%n", &pid, &counter, &random, &secret, &consumed), 4) << id;
    EXPECT_EQ(static_cast<size_t>(consumed), id.size());
    EXPECT_EQ(pid, GetCurrentProcessId());
    if (i > 0) {
      EXPECT_EQ(counter, previous_counter + 1);
    }
    previous_counter = counter;
    EXPECT_GE(random, 0);
    EXPECT_GT(secret, 0);
    EXPECT_LE(secret, 0x7FFFFFFF);
    // Both ends find the same pipe and secret from it.
    EXPECT_EQ(PipeNameForChannelId(id).secret, secret);
  }
  const std::string prefixed = GenerateVerifiedChannelId("svc");
  EXPECT_EQ(prefixed.rfind("svc.", 0), 0u) << prefixed;
}

}  // namespace
}  // namespace ipc
}  // namespace ks
