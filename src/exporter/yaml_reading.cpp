/*
 * Wraps yaml-cpp nodes so that each value carries its file, line and key path, and every refusal
 * can say where it belongs. parse_yaml makes the root node with an empty key; list and mapping
 * then build child nodes, extending the path and handing down a line for values that have none of
 * their own. Failures are returned as Results, and the parser's exceptions are turned into them in
 * parse_yaml. quote_value makes text from the file fit to appear in a message.
 */
#include "exporter/yaml_reading.h"

#include <yaml-cpp/depthguard.h>

#include <algorithm>
#include <map>
#include <optional>

#include "cli/command_line.h"
#include "common/utf8.h"
#include "exporter/config_files.h"

namespace zun3 {
namespace {

constexpr size_t kQuotedCodePoints = 80;

// A key as a message shows it: a name of letters, digits and "_-./" as it
// is, any other quoted, for a file's key may hold anything.
std::string shown_name(std::string_view name) {
  bool plain = !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/';
  });
  return plain ? std::string(name) : quote_value(name);
}

// Under "modules" the name "default" gives "modules.default"; under the root, whose key is empty,
// it gives "default" with no leading dot.
std::string child_key(const std::string& parent, std::string_view name) {
  std::string key = parent;
  if (!key.empty()) {
    key += '.';
  }
  key += shown_name(name);
  return key;
}

// The 1-based line of `node`, or `fallback` when it has no place of its own.
// An empty value's place is where the parser found it missing, often the
// next line, so it is given its key's line instead.
int line_of(const YAML::Node& node, int fallback) {
  if (node.IsNull() || node.Mark().line < 0) {
    return fallback;
  }
  return node.Mark().line + 1;
}

std::string join(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view name : names) {
    out += out.empty() ? "" : ", ";
    out += name;
  }
  return out;
}

}  // namespace

YamlNode::YamlNode(std::string file, YAML::Node node, std::string key, int line)
    : file_(std::move(file)), node_(std::move(node)), key_(std::move(key)), line_(line) {}

Failure YamlNode::failure(std::string_view what) const {
  std::string message = file_ + ":" + std::to_string(line_) + ": ";
  if (!key_.empty()) {
    message += key_ + ": ";
  }
  message += what;
  return Failure{std::move(message)};
}

bool YamlNode::is_null() const {
  return !node_.IsDefined() || node_.IsNull();
}

std::string YamlNode::what_it_is() const {
  switch (node_.Type()) {
    case YAML::NodeType::Scalar: return quote_value(node_.Scalar());
    case YAML::NodeType::Sequence: return "a list";
    case YAML::NodeType::Map: return "a mapping";
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined: break;
  }
  return "nothing";
}

Result<std::string> YamlNode::text(std::string_view expected) const {
  if (!node_.IsScalar()) {
    return failure("expected " + std::string(expected) + ", got " + what_it_is());
  }
  return node_.Scalar();
}

Result<double> YamlNode::real(std::string_view expected) const {
  if (node_.IsScalar()) {
    // A scalar that is no number falls through to the failure below, which quotes it: "expected a
    // number, got 'abc'".
    if (std::optional<double> value = parse_real(node_.Scalar())) {
      return *value;
    }
  }
  return failure("expected " + std::string(expected) + ", got " + what_it_is());
}

Result<std::vector<YamlNode>> YamlNode::list() const {
  if (!node_.IsSequence()) {
    return failure("expected a list, got " + what_it_is());
  }
  std::vector<YamlNode> items;
  size_t index = 0;
  for (const YAML::Node& item : node_) {
    // The second item of "targets.urls" is keyed "targets.urls[1]". An empty item takes the list's
    // line.
    items.emplace_back(file_, item, key_ + "[" + std::to_string(index) + "]", line_of(item, line_));
    ++index;
  }
  return items;
}

Result<YamlMapping> YamlNode::mapping() const {
  if (!node_.IsMap()) {
    return failure("expected a mapping, got " + what_it_is());
  }
  std::vector<YamlMapping::Entry> entries;
  std::map<std::string, int, std::less<>> first_lines;
  for (YAML::const_iterator it = node_.begin(); it != node_.end(); ++it) {
    // Copies: the iterator's pair is a temporary.
    YAML::Node key = it->first;
    YAML::Node given = it->second;
    int key_line = line_of(key, line_);
    if (!key.IsScalar()) {
      YamlNode where(file_, key, key_, key_line);
      return where.failure("a key must be a name, got " + where.what_it_is());
    }
    std::string name = key.Scalar();
    YamlNode value(file_, given, child_key(key_, name), line_of(given, key_line));
    auto [first, inserted] = first_lines.try_emplace(name, key_line);
    if (!inserted) {
      return YamlNode(file_, key, value.key(), key_line)
          .failure("repeated key (first on line " + std::to_string(first->second) + ")");
    }
    entries.push_back({name, key_line, std::move(value)});
  }
  return YamlMapping(std::move(entries));
}

// The pointer leads into this mapping's entries and is valid only as long as they are. A key with
// an empty value still gives a pointer, to a null node; only an absent key gives nullptr.
const YamlNode* YamlMapping::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) {
      return &entry.value;
    }
  }
  return nullptr;
}

Result<void> YamlMapping::only(std::span<const std::string_view> known,
                               std::span<const std::string_view> unsupported) const {
  for (const Entry& entry : entries_) {
    if (std::ranges::find(known, entry.name) != known.end()) {
      continue;
    }
    if (std::ranges::find(unsupported, entry.name) != unsupported.end()) {
      // The failure uses just file, key and line, so an empty node will do. It is placed on the
      // key's line because the value may start further down.
      return YamlNode(entry.value.file(), YAML::Node(), entry.value.key(), entry.key_line)
          .failure("not supported");
    }
    return YamlNode(entry.value.file(), YAML::Node(), entry.value.key(), entry.key_line)
        .failure("unknown key (known: " + join(known) + ")");
  }
  return {};
}

Result<YamlNode> parse_yaml(std::string_view text, const std::string& file) {
  std::vector<YAML::Node> documents;
  try {
    // Loads every document, not just the first, so that a second one can be refused instead of
    // silently ignored.
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::DeepRecursion& e) {
    // Its own message is not about the nesting.
    return Failure{file + ":" + std::to_string(e.mark.line + 1) + ": nested too deeply"};
  } catch (const YAML::Exception& e) {
    return Failure{file + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg};
  } catch (const std::exception& e) {
    return Failure{file + ": " + e.what()};
  }
  if (documents.size() > 1) {
    return YamlNode(file, documents[1], "", line_of(documents[1], 1))
        .failure("a second document: the file holds one");
  }
  YAML::Node root = documents.empty() ? YAML::Node() : documents[0];
  return YamlNode(file, root, "", line_of(root, 1));
}

Result<YamlNode> read_yaml_file(const std::string& path) {
  Result<std::string> text = read_regular_file(path, kMaxYamlFileBytes);
  if (!text) {
    return Failure{text.error()};
  }
  return parse_yaml(*text, path);
}

std::string quote_value(std::string_view text) {
  // Repairing comes first, so that the loop steps through valid UTF-8 whatever bytes the text
  // held.
  std::string shown = repair_utf8(std::string(text));
  std::string out = "'";
  size_t pos = 0;
  for (size_t count = 0; pos < shown.size(); ++count) {
    // Counts characters of the text, not of the escapes written for them. The loop ends before
    // this test when there are exactly 80, so "..." appears from the 81st on.
    if (count == kQuotedCodePoints) {
      return out + "'...";
    }
    size_t start = pos;
    char32_t cp = next_code_point(shown, pos);
    // Escaping the quote and the backslash keeps the closing quote recognisable, and a backslash
    // in the text distinct from an escape added here.
    if (cp == '\'' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F || is_hidden_code_point(cp)) {
      append_escape(out, cp);
    } else {
      out.append(shown, start, pos - start);
    }
  }
  return out + "'";
}

}  // namespace zun3
