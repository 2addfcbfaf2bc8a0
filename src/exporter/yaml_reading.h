#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

// Strict reading of a configuration file in YAML: every key is known or
// refused, a key given twice is refused (yaml-cpp keeps both silently), and a
// value of the wrong type or a bad value is refused. Each refusal is one line,
//   FILE:LINE: KEY: what is wrong
// with LINE 1-based and KEY the path of keys to the value
// ("modules.default.timeout", "targets.urls[2]"); nothing throws.

// Where a configuration file is refused past this size: no configuration
// comes close to it.
inline constexpr size_t kMaxYamlFileBytes = 1 << 20;

class YamlMapping;

// One value of the file, with where it is: the file, its line and its key.
class YamlNode {
 public:
  YamlNode(std::string file, YAML::Node node, std::string key, int line);

  const std::string& file() const { return file_; }
  const std::string& key() const { return key_; }
  int line() const { return line_; }  // 1-based

  // "FILE:LINE: KEY: what", or "FILE:LINE: what" for the document itself.
  Failure failure(std::string_view what) const;

  // An empty value: "key:" with nothing after it, "~" or "null".
  bool is_null() const;

  // A scalar's text, quoted or not; anything else fails with "expected
  // `expected`, got ..." (a list, a mapping, nothing).
  Result<std::string> text(std::string_view expected = "a string") const;

  // A real number as the programs' options take one (cli/command_line.h's
  // parse_real): "5", "0.25", "1e-3", "inf".
  Result<double> real(std::string_view expected = "a number") const;

  // A list's items, keyed "KEY[0]", "KEY[1]", ...
  Result<std::vector<YamlNode>> list() const;

  // A mapping's entries in the file's order, each key a scalar given once.
  Result<YamlMapping> mapping() const;

 private:
  // What the value is, for "got ...": "'TEXT'", "a list", "a mapping", "nothing".
  std::string what_it_is() const;

  std::string file_;
  YAML::Node node_;
  std::string key_;
  int line_;
};

// A mapping whose keys are each a scalar given once.
class YamlMapping {
 public:
  struct Entry {
    std::string name;
    int key_line = 0;
    YamlNode value;  // keyed with its full path, on its key's line when empty
  };

  YamlMapping() = default;
  explicit YamlMapping(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  const std::vector<Entry>& entries() const { return entries_; }

  // The value of `name`, or null when the mapping has no such key.
  const YamlNode* find(std::string_view name) const;

  // Fails on the first key that is not one of `known`: "unknown key (known:
  // A, B, C)", or for one of `unsupported` "not supported".
  Result<void> only(std::span<const std::string_view> known,
                    std::span<const std::string_view> unsupported = {}) const;

 private:
  std::vector<Entry> entries_;
};

// The one document of the YAML file at `path` (a regular file of at most
// kMaxYamlFileBytes), keyed "" and named by `path` in every failure. An empty
// file, or one of comments only, is a null document. Unreadable files, YAML
// syntax errors, nesting too deep for the parser and a second document are
// refused.
Result<YamlNode> read_yaml_file(const std::string& path);

// The same for `text`, named `file` in every failure.
Result<YamlNode> parse_yaml(std::string_view text, const std::string& file);

// `text` quoted for a message: in single quotes, each character a terminal or
// monitor would act on written as an escape (common/utf8.h), cut after 80
// characters with "...".
std::string quote_value(std::string_view text);

}  // namespace zun3
