// Cases:
//   verify, against $2b$, $2a$ and $2y$ hashes made with crypt_r: the right
//     password accepted; a wrong, empty, cut, lengthened or NUL-carrying one,
//     an unknown user or another's password refused; no users, nothing
//   the cache: a verified pair asked again runs no bcrypt; a wrong password
//     after it still runs one and fails; an unknown user runs one too;
//     threads verifying at once all get the right answers
//   verify_authorization: "Basic" in any case and the padding as base64 has
//     it; other schemes, broken base64, no ':' refused; a ':' in the password
//   verified_before: true only for a header naming a pair verified before,
//     never running a bcrypt; each header of the table the same as
//     verify_authorization once that has verified it
#include "exporter/password_check.h"

#include <crypt.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zun3 {
namespace {

using namespace std::string_literals;

// A bcrypt hash of `password` at the cheapest cost, made as a configuration's
// would be.
std::string bcrypt(const std::string& password, const char* prefix = "$2b$") {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(prefix, 5, nullptr, 0, setting, sizeof setting) == nullptr) {
    ADD_FAILURE() << "crypt_gensalt_rn refused " << prefix;
    return "";
  }
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), setting, data.get());
  if (hash == nullptr || hash[0] == '*') {
    ADD_FAILURE() << "crypt_r refused " << setting;
    return "";
  }
  return hash;
}

// Users alice ("pw", $2b$), bob ("p:w", $2a$) and carol ("pw", $2y$).
std::map<std::string, std::string, std::less<>> users() {
  return {{"alice", bcrypt("pw")}, {"bob", bcrypt("p:w", "$2a$")}, {"carol", bcrypt("pw", "$2y$")}};
}

struct VerifyCase {
  const char* name;
  std::string user;
  std::string password;
  bool verified;
};

const VerifyCase kVerifyCases[] = {
    {"Right2b", "alice", "pw", true},
    {"Right2a", "bob", "p:w", true},
    {"Right2y", "carol", "pw", true},
    {"Wrong", "alice", "pW", false},
    {"Empty", "alice", "", false},
    {"Cut", "alice", "p", false},
    {"Lengthened", "alice", "pw ", false},
    {"NulAfterPassword", "alice", "pw\0x"s, false},
    {"AnotherUsersPassword", "bob", "pw", false},
    {"UnknownUser", "dave", "pw", false},
    {"UserInOtherCase", "Alice", "pw", false},
    {"EmptyUser", "", "pw", false},
};

class PasswordVerify : public testing::TestWithParam<VerifyCase> {};

TEST_P(PasswordVerify, AcceptsOnlyTheUsersOwnPassword) {
  PasswordCheck check(users());
  EXPECT_EQ(check.verify(GetParam().user, GetParam().password), GetParam().verified);
  // The answer from the cache is the same as the first.
  EXPECT_EQ(check.verify(GetParam().user, GetParam().password), GetParam().verified);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PasswordVerify, testing::ValuesIn(kVerifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordCheck, VerifiedPairRunsNoSecondBcrypt) {
  PasswordCheck check(users());
  ASSERT_TRUE(check.verify("alice", "pw"));
  EXPECT_EQ(check.bcrypt_checks(), 1u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(check.verify("alice", "pw"));
  }
  EXPECT_EQ(check.bcrypt_checks(), 1u);
}

TEST(PasswordCheck, WrongPasswordAfterAVerifiedOneRunsBcryptAndFails) {
  PasswordCheck check(users());
  ASSERT_TRUE(check.verify("alice", "pw"));
  EXPECT_FALSE(check.verify("alice", "wrong"));
  EXPECT_FALSE(check.verify("alice", "wrong"));
  EXPECT_EQ(check.bcrypt_checks(), 3u);
  EXPECT_TRUE(check.verify("alice", "pw"));
  EXPECT_EQ(check.bcrypt_checks(), 3u);
}

TEST(PasswordCheck, CacheIsPerUser) {
  PasswordCheck check(users());
  ASSERT_TRUE(check.verify("alice", "pw"));
  EXPECT_TRUE(check.verify("carol", "pw"));
  EXPECT_EQ(check.bcrypt_checks(), 2u);
  EXPECT_FALSE(check.verify("bob", "pw"));
}

TEST(PasswordCheck, UnknownUserCostsABcryptCheck) {
  PasswordCheck check(users());
  EXPECT_FALSE(check.verify("dave", "pw"));
  EXPECT_FALSE(check.verify("dave", "pw"));
  EXPECT_EQ(check.bcrypt_checks(), 2u);
}

TEST(PasswordCheck, VerifiedBeforeIsPerPair) {
  PasswordCheck check(users());
  ASSERT_TRUE(check.verify("alice", "pw"));
  EXPECT_TRUE(check.verified_before("Basic YWxpY2U6cHc="));   // alice:pw
  EXPECT_FALSE(check.verified_before("Basic Y2Fyb2w6cHc="));  // carol:pw, not yet
  EXPECT_FALSE(check.verified_before("Basic YWxpY2U6cHc="s.substr(0, 14)));
  EXPECT_FALSE(check.verified_before("Basic YWxpY2U6cHd4"));  // alice:pwx
  EXPECT_EQ(check.bcrypt_checks(), 1u);
}

TEST(PasswordCheck, NoUsersVerifyNothing) {
  PasswordCheck check({});
  EXPECT_FALSE(check.verify("alice", "pw"));
  EXPECT_FALSE(check.verify("", ""));
  EXPECT_EQ(check.bcrypt_checks(), 0u);
}

TEST(PasswordCheck, ThreadsVerifyingAtOnceGetTheRightAnswers) {
  PasswordCheck check(users());
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::vector<int> wrong_answers(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&check, &wrong_answers, t] {
      for (int i = 0; i < kRounds; ++i) {
        wrong_answers[t] += !check.verify("alice", "pw");
        wrong_answers[t] += !check.verify("carol", "pw");
        wrong_answers[t] += check.verify("alice", "pw2");
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong_answers[t], 0) << "thread " << t;
  }
  // Every wrong password ran bcrypt; the right ones at most once a thread.
  uint64_t checks = check.bcrypt_checks();
  EXPECT_GE(checks, static_cast<uint64_t>(kThreads * kRounds + 2));
  EXPECT_LE(checks, static_cast<uint64_t>(kThreads * kRounds + 2 * kThreads));
}

struct AuthorizationCase {
  const char* name;
  std::string header;
  bool verified;
};

const AuthorizationCase kAuthorizationCases[] = {
    {"Basic", "Basic YWxpY2U6cHc=", true},
    {"LowerCaseScheme", "basic YWxpY2U6cHc=", true},
    {"UpperCaseScheme", "BASIC YWxpY2U6cHc=", true},
    {"BlanksAround", "Basic   YWxpY2U6cHc=  ", true},
    {"ColonInPassword", "Basic Ym9iOnA6dw==", true},
    {"WrongPassword", "Basic YWxpY2U6d3Jvbmc=", false},
    {"EmptyPassword", "Basic YWxpY2U6", false},
    {"NoColon", "Basic YWxpY2U=", false},
    {"NulInPassword", "Basic YWxpY2U6cHcAeA==", false},
    {"PaddingMissing", "Basic YWxpY2U6cHc", false},
    {"PaddingInside", "Basic YW=pY2U6cHc=", false},
    {"NotBase64", "Basic YWxp!2U6cHc=", false},
    {"OtherScheme", "Bearer YWxpY2U6cHc=", false},
    {"SchemeGlued", "BasicYWxpY2U6cHc=", false},
    {"SchemeOnly", "Basic", false},
    {"SchemeAndBlank", "Basic ", false},
    {"Empty", "", false},
};

class Authorization : public testing::TestWithParam<AuthorizationCase> {};

TEST_P(Authorization, ReadsBasicCredentials) {
  PasswordCheck check(users());
  EXPECT_EQ(check.verify_authorization(GetParam().header), GetParam().verified);
}

TEST_P(Authorization, VerifiedBeforeOnlyOnceVerifiedAndWithoutBcrypt) {
  PasswordCheck check(users());
  EXPECT_FALSE(check.verified_before(GetParam().header));
  EXPECT_EQ(check.bcrypt_checks(), 0u);
  (void)check.verify_authorization(GetParam().header);
  const uint64_t checks = check.bcrypt_checks();
  EXPECT_EQ(check.verified_before(GetParam().header), GetParam().verified);
  EXPECT_EQ(check.bcrypt_checks(), checks);
}

INSTANTIATE_TEST_SUITE_P(Headers, Authorization, testing::ValuesIn(kAuthorizationCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
