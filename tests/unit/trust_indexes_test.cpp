// Cases:
//   prepare: an index for each bundle the modules name and one of the
//     system's for the modules that name none; none for a bundle no module
//     names, and those a new configuration no longer names dropped
//   refresh: an index whose files did not change kept as it is; one whose
//     bundle was replaced rebuilt, the run holding the old one keeping it
#include "exporter/trust_indexes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::TempDir;

constexpr const char* kSomePem =
    "-----BEGIN ZUN3 NOTE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END ZUN3 NOTE-----\n";

ExporterConfig with_bundles(std::initializer_list<std::optional<std::string>> bundles) {
  ExporterConfig config;
  int n = 0;
  for (const std::optional<std::string>& bundle : bundles) {
    ProbeModule module;
    module.name = "m" + std::to_string(n++);
    module.ca_file = bundle;
    config.modules.emplace(module.name, module);
  }
  return config;
}

TEST(TrustIndexesPrepare, OneIndexForEachBundleTheModulesName) {
  TempDir dir;
  const std::string a = dir.write("a.pem", kSomePem);
  const std::string b = dir.write("b.pem", kSomePem);
  TrustIndexes indexes;
  indexes.prepare(with_bundles({std::nullopt, a, a}));
  EXPECT_NE(indexes.index_for(std::nullopt), nullptr);
  ASSERT_NE(indexes.index_for(a), nullptr);
  EXPECT_TRUE(indexes.index_for(a)->own_bundle());
  EXPECT_EQ(indexes.index_for(b), nullptr);

  std::shared_ptr<const TrustIndex> kept_a = indexes.index_for(a);
  indexes.prepare(with_bundles({a, b}));
  EXPECT_EQ(indexes.index_for(a), kept_a) << "a bundle still named is not read again";
  EXPECT_NE(indexes.index_for(b), nullptr);
  EXPECT_EQ(indexes.index_for(std::nullopt), nullptr) << "no module names the system's any more";
}

TEST(TrustIndexesRefresh, RebuildsOnlyWhatChanged) {
  TempDir dir;
  const std::string a = dir.write("a.pem", kSomePem);
  const std::string b = dir.write("b.pem", kSomePem);
  TrustIndexes indexes;
  indexes.prepare(with_bundles({a, b}));
  std::shared_ptr<const TrustIndex> before_a = indexes.index_for(a);
  std::shared_ptr<const TrustIndex> before_b = indexes.index_for(b);

  indexes.refresh();
  EXPECT_EQ(indexes.index_for(a), before_a);
  EXPECT_EQ(indexes.index_for(b), before_b);

  dir.write("a.pem", std::string(kSomePem) + kSomePem);
  indexes.refresh();
  EXPECT_NE(indexes.index_for(a), before_a);
  EXPECT_EQ(indexes.index_for(b), before_b);
  EXPECT_TRUE(before_a->changed()) << "the run holding the old index still has it";
}

}  // namespace
}  // namespace zun3
