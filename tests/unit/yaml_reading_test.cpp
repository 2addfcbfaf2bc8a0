// Cases:
//   a small schema read through YamlNode and YamlMapping: a whole document
//     read; each unknown, unsupported or repeated key (plain, quoted, in a
//     flow mapping), wrong type, empty value, bad number, non-scalar key,
//     syntax error, second document, nesting too deep refused as
//     "FILE:LINE: KEY: what", the line 1-based and the key's own
//   read_yaml_file: a file's failure names its path, an unreadable file is
//     refused, an empty file is a null document
//   quote_value: escapes, bounded length, broken UTF-8 repaired
#include "exporter/yaml_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

constexpr std::string_view kKnown[] = {"name", "seconds", "items", "nested"};
constexpr std::string_view kUnsupported[] = {"legacy"};

// Reads the schema {name: string, seconds: number, items: [string],
// nested: {a: string}} and tells what it read, or the first failure.
std::string read_schema(std::string_view text) {
  Result<YamlNode> root = parse_yaml(text, "f.yml");
  if (!root) {
    return root.error();
  }
  if (root->is_null()) {
    return "empty";
  }
  Result<YamlMapping> fields = root->mapping();
  if (!fields) {
    return fields.error();
  }
  if (Result<void> known = fields->only(kKnown, kUnsupported); !known) {
    return known.error();
  }
  std::string read;
  for (const YamlMapping::Entry& entry : fields->entries()) {
    read += (read.empty() ? "" : " ") + entry.name + "=";
    if (entry.name == "seconds") {
      Result<double> seconds = entry.value.real("a number of seconds");
      if (!seconds) {
        return seconds.error();
      }
      read += std::to_string(*seconds);
    } else if (entry.name == "items") {
      Result<std::vector<YamlNode>> items = entry.value.list();
      if (!items) {
        return items.error();
      }
      for (const YamlNode& item : *items) {
        Result<std::string> text = item.text();
        if (!text) {
          return text.error();
        }
        read += "[" + *text + "]";
      }
    } else if (entry.name == "nested") {
      Result<YamlMapping> nested = entry.value.mapping();
      if (!nested) {
        return nested.error();
      }
      constexpr std::string_view kNested[] = {"a"};
      if (Result<void> known = nested->only(kNested); !known) {
        return known.error();
      }
      if (const YamlNode* a = nested->find("a")) {
        Result<std::string> text = a->text();
        if (!text) {
          return text.error();
        }
        read += "{" + *text + "}";
      }
    } else {
      Result<std::string> text = entry.value.text();
      if (!text) {
        return text.error();
      }
      read += *text;
    }
  }
  return read;
}

struct SchemaCase {
  const char* name;
  std::string yaml;
  std::string read;  // what read_schema tells
};

const SchemaCase kSchemaCases[] = {
    {"WholeDocument",
     "# a comment\nname: 'x y'\nseconds: 2.5\nitems:\n  - a\n  - \"b\"\nnested: {a: c}\n",
     "name=x y seconds=2.500000 items=[a][b] nested={c}"},
    {"EmptyDocument", "", "empty"},
    {"CommentsOnly", "# nothing yet\n", "empty"},
    {"SecondsAsTheOptionsTakeThem", "seconds: inf\n", "seconds=inf"},
    {"UnknownKey", "name: a\nnmae: b\n",
     "f.yml:2: nmae: unknown key (known: name, seconds, items, nested)"},
    {"UnknownKeyOnItsOwnLine", "nested:\n  b:\n    - 1\n",
     "f.yml:2: nested.b: unknown key (known: a)"},
    {"UnsupportedKey", "legacy: true\n", "f.yml:1: legacy: not supported"},
    {"MergeKeyIsUnknown", "nested: {<<: {a: b}}\n", "f.yml:1: nested.'<<': unknown key (known: a)"},
    {"KeyWithControlsShownEscaped", "\"na\\eme\": 1\n",
     "f.yml:1: 'na\\x1bme': unknown key (known: name, seconds, items, nested)"},
    {"RepeatedKey", "name: a\nseconds: 1\nname: b\n",
     "f.yml:3: name: repeated key (first on line 1)"},
    {"RepeatedKeyQuoted", "name: a\n'name': b\n", "f.yml:2: name: repeated key (first on line 1)"},
    {"RepeatedKeyInFlowMapping", "\n\nnested: {a: b, a: c}\n",
     "f.yml:3: nested.a: repeated key (first on line 3)"},
    {"RepeatedKeyEmptyBoth", "name:\nname:\n", "f.yml:2: name: repeated key (first on line 1)"},
    {"ListForText", "name: [a]\n", "f.yml:1: name: expected a string, got a list"},
    {"MappingForText", "name:\n  a: b\n", "f.yml:2: name: expected a string, got a mapping"},
    {"EmptyValueOnItsKeysLine", "name:\nseconds: 1\n",
     "f.yml:1: name: expected a string, got nothing"},
    {"NullValue", "name: ~\n", "f.yml:1: name: expected a string, got nothing"},
    {"TextForList", "items: a\n", "f.yml:1: items: expected a list, got 'a'"},
    {"TextForMapping", "nested: a\n", "f.yml:1: nested: expected a mapping, got 'a'"},
    {"NumberWithUnit", "seconds: 5s\n", "f.yml:1: seconds: expected a number of seconds, got '5s'"},
    {"NumberEmptyQuoted", "seconds: ''\n",
     "f.yml:1: seconds: expected a number of seconds, got ''"},
    {"ItemKeyedByIndex", "items:\n  - a\n  - [b]\n",
     "f.yml:3: items[1]: expected a string, got a list"},
    {"KeyNotAName", "? [a]\n: 1\n", "f.yml:1: a key must be a name, got a list"},
    {"KeyEmpty", "~: 1\n", "f.yml:1: a key must be a name, got nothing"},
    {"RootNotMapping", "- a\n", "f.yml:1: expected a mapping, got a list"},
    {"SecondDocument", "name: a\n---\nname: b\n", "f.yml:3: a second document: the file holds one"},
    {"SyntaxError", "name: a\nitems: [b\n", "f.yml:3: end of sequence flow not found"},
    {"NestedTooDeeply", std::string(100000, '['), "f.yml:1: nested too deeply"},
};

class ReadSchema : public testing::TestWithParam<SchemaCase> {};

TEST_P(ReadSchema, ReadsOrRefusesWithFileLineAndKey) {
  EXPECT_EQ(read_schema(GetParam().yaml), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Documents, ReadSchema, testing::ValuesIn(kSchemaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadYamlFile, NamesThePathInItsFailures) {
  e2e::TempDir dir;
  std::string path = dir.write("exporter.yml", "name: a\nname: b\n");
  Result<YamlNode> root = read_yaml_file(path);
  ASSERT_TRUE(root) << root.error();
  Result<YamlMapping> fields = root->mapping();
  ASSERT_FALSE(fields);
  EXPECT_EQ(fields.error(), path + ":2: name: repeated key (first on line 1)");
}

TEST(ReadYamlFile, RefusesAFileItCannotRead) {
  e2e::TempDir dir;
  std::string missing = (dir.path() / "missing.yml").string();
  Result<YamlNode> root = read_yaml_file(missing);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "cannot read " + missing + ": No such file or directory");
}

TEST(ReadYamlFile, ReadsAnEmptyFileAsNull) {
  e2e::TempDir dir;
  Result<YamlNode> root = read_yaml_file(dir.write("empty.yml", ""));
  ASSERT_TRUE(root) << root.error();
  EXPECT_TRUE(root->is_null());
  EXPECT_EQ(root->line(), 1);
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

const QuoteCase kQuoteCases[] = {
    {"Plain", "a b", "'a b'"},
    {"Empty", "", "''"},
    {"QuoteAndBackslash", "it's \\", "'it\\'s \\\\'"},
    {"Controls", "a\nb\x1b[2J\x7f", "'a\\x0ab\\x1b[2J\\x7f'"},
    {"BidiControl", "a\u202Eb", "'a\\u202eb'"},
    {"BrokenUtf8", "a\xff", "'a\uFFFD'"},
    {"KeptNonAscii", "zün3", "'zün3'"},
    {"CutAfterEighty", std::string(81, 'x'), "'" + std::string(80, 'x') + "'..."},
    {"EightyKept", std::string(80, 'x'), "'" + std::string(80, 'x') + "'"},
};

class QuoteValue : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteValue, ShowsTextOnOneSafeLine) {
  EXPECT_EQ(quote_value(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Texts, QuoteValue, testing::ValuesIn(kQuoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
