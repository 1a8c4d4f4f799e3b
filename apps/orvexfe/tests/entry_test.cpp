// What the program starts with: server, credentials, front end and theme
// from the options, the environment and the saved account; and the
// password taken out of the process's arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "orvexfe/entry.hpp"

namespace orvexfe {
namespace {

using Env = std::map<std::string, std::string>;
const accounts::Account kSaved{"https://saved.example", "keeper", "kept"};

struct PlanCase {
  const char* name;
  command::FlagMap flags;
  Env env;
  std::optional<accounts::Account> account;
  std::optional<Server> server;
};

TEST(StartPlan, ServerAndCredentialsFollowOptionsThenEnvironmentThenTheSavedAccount) {
  const std::vector<PlanCase> cases = {
      {"nothing: login screen", {}, {}, {}, {}},
      {"first of two urls", {{"url", {"a", "b"}}}, {}, {}, Server{"a", {}, {}}},
      {"empty url value is a url", {{"url", {""}}}, {}, kSaved, Server{"", {}, {}}},
      {"url option without value, no env: account",
       {{"url", {}}},
       {},
       kSaved,
       Server{kSaved.url, kSaved.username, kSaved.password}},
      {"url option without value, no account", {{"url", {}}}, {}, {}, {}},
      {"options beat the environment",
       {{"url", {"o"}}, {"user", {"ou"}}},
       {{"ORVEX_URL", "e"}, {"ORVEX_USER", "eu"}, {"ORVEX_PASS", "ep"}},
       {},
       Server{"o", "ou", "ep"}},
      {"given url: the account is not used", {{"url", {"o"}}}, {}, kSaved, Server{"o", {}, {}}},
      {"no url: the account's credentials, options ignored",
       {{"user", {"x"}}, {"pass", {"y"}}},
       {{"ORVEX_USER", "eu"}},
       kSaved,
       Server{kSaved.url, kSaved.username, kSaved.password}},
      {"empty environment value counts",
       {},
       {{"ORVEX_URL", "e"}, {"ORVEX_USER", ""}},
       {},
       Server{"e", "", {}}},
      {"environment that is not UTF-8 counts as unset",
       {},
       {{"ORVEX_URL", "\xff"}},
       kSaved,
       Server{kSaved.url, kSaved.username, kSaved.password}},
  };
  for (const auto& c : cases) {
    const Environment env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(plan_start(c.flags, env, c.account).server, c.server) << c.name;
  }
}

TEST(StartPlan, TheFirstSwitchInTuiCpuGpuOrderDecidesTheFrontEnd) {
  const Environment none = [](const char*) -> const char* { return nullptr; };
  const std::vector<std::pair<command::FlagMap, FrontEnd>> cases = {
      {{}, FrontEnd::GpuOrCpu},
      {{{"gpu", {}}}, FrontEnd::Gpu},
      {{{"cpu", {}}, {"gpu", {}}}, FrontEnd::Cpu},
      {{{"gpu", {}}, {"tui", {"x"}}, {"cpu", {}}}, FrontEnd::Terminal},
  };
  for (const auto& [flags, front_end] : cases) {
    const auto plan = plan_start(flags, none, {});
    EXPECT_EQ(plan.front_end, front_end) << testing::PrintToString(flags);
    EXPECT_FALSE(plan.light);
  }
  EXPECT_TRUE(plan_start({{"light", {}}, {"tui", {}}}, none, {}).light);
}

// Every value given to --pass, and the password in every URL given to --url,
// is overwritten with zero bytes ('#' below); nothing else changes.
TEST(HidePasswords, OverwritesThePasswordsGivenToPassAndUrlAndNothingElse) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {{"--pass", "secret"}, {"--pass", "######"}},
      {{"-p", "a", "b", "--tui"}, {"-p", "#", "#", "--tui"}},
      {{"--url", "u", "--pass", "s", "--user", "x"}, {"--url", "u", "--pass", "#", "--user", "x"}},
      {{"--pass", "a", "--pass", "b"}, {"--pass", "#", "--pass", "#"}},
      {{"---pass", "s", "-pass", "t"}, {"---pass", "#", "-pass", "#"}},
      {{"--password", "s", "-ps", "--pass", "--tui", "x"},
       {"--password", "s", "-ps", "--pass", "--tui", "x"}},
      {{"--pass=secret", "-p=s", "x", "---pass=t=u", "--tui"},
       {"--pass=######", "-p=#", "x", "---pass=###", "--tui"}},
      {{"--password=s", "--url=a"}, {"--password=s", "--url=a"}},
      // The URL keeps its user and host; only the password goes.
      {{"--url", "http://admin:S3cret@host:8080/x", "https://u:p:q@h"},
       {"--url", "http://admin:######@host:8080/x", "https://u:###@h"}},
      {{"-l", "http://a:b@c@host/p@th?q=@", "--tui", "http://a:b@h"},
       {"-l", "http://a:###@host/p@th?q=@", "--tui", "http://a:b@h"}},
      {{"--url=http://admin:pw@h", "--l", "admin:pw@h"}, {"--url=http://admin:##@h", "--l", "admin:##@h"}},
      // No password, or no credentials at all: nothing to overwrite.
      {{"--url", "http://admin@h", "http://h/a:b@c", "http://h:80"},
       {"--url", "http://admin@h", "http://h/a:b@c", "http://h:80"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage{"orvexfe"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    hide_passwords(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(storage[0], "orvexfe");
    for (size_t i = 0; i < c.args.size(); ++i) {
      std::string want = c.after[i];
      std::replace(want.begin(), want.end(), '#', '\0');
      EXPECT_EQ(storage[i + 1], want) << testing::PrintToString(c.args) << " at " << i;
    }
  }
}

}  // namespace
}  // namespace orvexfe
