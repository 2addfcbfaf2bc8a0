#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fuzz_properties.h"

// Inputs for the fuzz targets' properties (fuzz/fuzz_properties.h), run in
// the normal suite: every input a fuzzer once broke on, and inputs the
// fuzzers hardly reach (longer than their inputs grow, or on the edges of
// the word-at-a-time scans).

namespace zun3::fuzz {
namespace {

using namespace std::string_literals;

using Check = std::string (*)(std::string_view);

struct Regression {
  const char* name;
  Check check;
  std::string input;
};

std::string nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) {
    out += "{\"\\ud800\": ";
  }
  out += "\"\\u2028\"";
  out.append(depth, '}');
  return out;
}

// An object past the size where the reader indexes member names, with
// repeats before and after that point.
std::string many_members() {
  std::string out = "{";
  for (int i = 0; i < 40; ++i) {
    out += "\"k" + std::to_string(i % 25) + "\": " + std::to_string(i) + ", ";
  }
  return out + "\"k3\": [\"again\"]}";
}

std::string doubles(std::initializer_list<double> values) {
  std::string out;
  for (double d : values) {
    char bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    out.append(bytes, sizeof d);
  }
  return out;
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

class FuzzRegressions : public testing::TestWithParam<Regression> {};

TEST_P(FuzzRegressions, PropertiesHold) {
  EXPECT_EQ(GetParam().check(GetParam().input), "");
}

const std::string k31(31, 'a');
const std::string k32(32, 'b');

INSTANTIATE_TEST_SUITE_P(
    Inputs, FuzzRegressions,
    testing::Values(
        // The reader, and repair_utf8 before it.
        Regression{"ReaderDepthLimit", check_json_reader, nested(10000)},
        Regression{"ReaderPastDepthLimit", check_json_reader, nested(10001)},
        Regression{"ReaderRepeatsPastNameIndex", check_json_reader, many_members()},
        Regression{"ReaderByteOrderMark", check_json_reader, "\xEF\xBB\xBF{}"},
        Regression{"ReaderCutEscapes", check_json_reader, "[\"\\ud800\\u\", \"\\u12"},
        Regression{"DocumentEscapedAndRepeatedNames", check_json_reader,
                   R"({"a\"": 1, "a": 2, "\u0061\"": [3], "\\": {"a": 4}, "a": 5})"},
        Regression{"DocumentFailsLate", check_json_reader, "{\"a\": 1, \"b\": [2, 3}"},
        Regression{"DecodeMaximalSubparts", check_json_reader,
                   "\"a\xF1\x80\x80\xE1\x80\xC2"
                   "b\x80"
                   "c\x80\xBF"
                   "d\xED\xA0\x80\xF4\x90\x80\""},
        Regression{"DecodeBadByteEndsFirstWord", check_json_reader, k31 + "\xFF" + k32},
        Regression{"DecodeBadByteStartsSecondWord", check_json_reader, k32 + "\xC0\xAF" + k31},
        Regression{"DecodeSequenceAcrossWords", check_json_reader,
                   k31 + "\xF0\x9F\x98\x80" + k31 + "\xE2\x82"},
        // display_text.
        Regression{"DisplayDeepObjects", check_display_text, nested_objects(10000)},
        Regression{"DisplayLoneSurrogateRoot", check_display_text, "\"x\\udfff\\ud800y\""},
        Regression{"DisplayUnprintables", check_display_text,
                   "{\"it's \\\"q\\\"\": [\"\\u0000\\u001f\\u007f\\u0085\\u00a0\\u2028\\u2029"
                   "\\ufeff\\ue000\\udbff\\udfff\\u0378\\u3000'\", \"\\\\\"]}"s},
        // write_json: values, raw bytes as strings, and raw doubles.
        // The indented output grows with the square of the depth (10,000
        // levels write 200 MB), so this stays shallower than the reader's limit.
        Regression{"WriterDeepArrays", check_json_writer, nested(2500)},
        Regression{"WriterSurrogatePairInRawText", check_json_writer,
                   "\xED\xA0\x80\xED\xB0\x80\xED\xB0\x80\xED\xA0\x80"},
        Regression{"WriterIllFormedRawText", check_json_writer,
                   "\xFF\xC0\x80\xF4\x90\x80\x80\xE2\x82\x00\x7F"s},
        Regression{"WriterUnderflowAndOverflow", check_json_writer,
                   "[1e-400, -1e-400, 1e400, 5e-324, 1e15, 1e16, 0.0001, 0.00001, 123e-20]"},
        Regression{"WriterEdgeDoubles", check_json_writer,
                   doubles({5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, -0.0,
                            9007199254740993.0, 1e15, 1e16, 0.0001, 1e-5})},
        // metric_label_value and the streaming filter.
        Regression{"LabelPrefixEndsTheBody", check_metric_label, k31 + "\nzun3_build_info{"},
        Regression{"LabelPrefixAcrossBlocks", check_metric_label,
                   std::string(9, 'x') + "\nzun3_build_info{daemon_version=\"1\"}\n" +
                       std::string(14, 'y') + "\nm{l=2}"},
        Regression{"LabelShortBodies", check_metric_label, "m{l"},
        Regression{"LabelFalseCandidateBeforeMatch", check_metric_label,
                   "aba l\naaa{aba{l=1}\naba{l=\"2\"}\n"},
        Regression{"LabelPrefixMidLineFirst", check_metric_label,
                   "a zun3_build_info{daemon_version=no} zun3_build_info{daemon_version=no}\r\n"
                   "zun3_build_info{contract_version=\"\"\"\", daemon_version=\" \xC2\xA0\"yes\"}"},
        Regression{"LabelStreamedAfterEveryKindOfBreak", check_metric_label,
                   "x\xC2\x85zun3_build_info{daemon_version=\"1\"}\xE2\x80\xA8zun3_build_info{"
                   "contract_version=\"\xF0\x9F\"}\r\nzun3_build_info{daemon_version=\"3\"}\x1e"},
        Regression{"LabelBreaksInsideValues", check_metric_label,
                   "zun3_build_info{daemon_version=\"a\xC2\x85"
                   "b\"}\xE2\x80\xA9"
                   "m{l=\"c\x1E"
                   "d\"}\vm{l = \xE2\x80\xA8\"e\"\xE2\x80\xA8}"},
        // parse_probe_query: inputs past the sizes the fuzzer's inputs grow to.
        Regression{"QueryTargetPastTheLimit", check_probe_query,
                   "target=http://h/" + std::string(5000, 'a')},
        Regression{"QueryEncodedTargetAtTheLimit", check_probe_query,
                   "target=http://h/" + repeated("%41", 4087)},
        Regression{"QueryManyEmptyParts", check_probe_query,
                   std::string(10000, '&') + "target=http://h/"},
        Regression{"QueryCredentialsAsUnknownName", check_probe_query,
                   "http://u:p@h/=1&target=http://h/"}),
    [](const testing::TestParamInfo<Regression>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::fuzz
