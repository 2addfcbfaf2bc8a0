// Cases:
//   html_escaped: plain text as it is; & < > " ' as character references;
//     markup, an attribute break-out and a character reference of the
//     daemon's made inert; controls, a bidirectional override and a line
//     separator as escapes; bytes that are not UTF-8 as U+FFFD; printable
//     text beyond ASCII kept
//   home_page:
//     - with daemon text full of markup in every field, the page's tags,
//       attributes and links are its own alone: no tag, attribute or href
//       from the daemon, each field shown escaped
//     - the probes newest first as given, each row linking to its report by
//       id, with its time in UTC, duration, worst check, cause, version,
//       mode, reason and finding
//     - the links to the other paths; no probe yet; the history off
//   report_id: id=N for N from 1 to the largest 64-bit number; anything else
//     refused with one line
//   debug_text: the report, a blank line, the families
#include "exporter/page.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zun3 {
namespace {

struct EscapeCase {
  std::string name;
  std::string text;
  std::string escaped;
};

// clang-format off
const EscapeCase kEscapeCases[] = {
    {"Plain", "http://127.0.0.1:9095", "http://127.0.0.1:9095"},
    {"Empty", "", ""},
    {"Ampersand", "a&b", "a&amp;b"},
    {"AngleBrackets", "<b>", "&lt;b&gt;"},
    {"DoubleQuote", "say \"hi\"", "say &quot;hi&quot;"},
    {"SingleQuote", "it's", "it&#39;s"},
    {"ImageWithHandler", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
    {"AttributeBreakOut", "\" onmouseover=\"alert(1)", "&quot; onmouseover=&quot;alert(1)"},
    {"CharacterReference", "&lt;script&gt;", "&amp;lt;script&amp;gt;"},
    {"EscapeSequence", "\x1b[31mred", "\\x1b[31mred"},
    {"LineFeedAndNul", std::string("a\nb\0c", 5), "a\\x0ab\\x00c"},
    {"BidirectionalOverride", "abc\xe2\x80\xae" "fed", "abc\\u202efed"},
    {"LineSeparator", "a\xe2\x80\xa8" "b", "a\\u2028b"},
    {"NotUtf8", "a\xff" "b", "a\xef\xbf\xbd" "b"},
    {"PrintableBeyondAscii", "h\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5", "h\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5"},
};
// clang-format on

class HtmlEscaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscaped, CannotEndTextOrAnAttribute) {
  std::string escaped = html_escaped(GetParam().text);
  EXPECT_EQ(escaped, GetParam().escaped);
  EXPECT_EQ(escaped.find_first_of("<>\"'"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlEscaped, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return info.param.name; });

const std::string kHostile = "<img src=x onerror=alert(1)>\"'><script>alert(2)</script>&amp;";
const std::string kHostileShown =
    "&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&gt;&lt;script&gt;alert(2)&lt;/script&gt;&amp;"
    "amp;";

std::shared_ptr<const ProbeRecord> record(std::uint64_t id, std::string text,
                                          CheckStatus worst = CheckStatus::fail,
                                          ProbeCause cause = ProbeCause::http_status) {
  auto r = std::make_shared<ProbeRecord>();
  r->id = id;
  r->started_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1799116638123));
  r->target = "http://h/" + text;
  r->module = "m" + text;
  r->seconds = 1.25;
  r->worst = worst;
  r->cause = cause;
  r->version = "v" + text;
  r->mode = "mode" + text;
  r->reason = "reason" + text;
  r->finding = "safe_to_consume: reason=" + text;
  r->report = "report " + text;
  return r;
}

// Each tag of `html` as its name and its attributes' names and values, read
// the way a browser reads them (values double-quoted, or bare).
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

std::vector<Tag> tags_of(const std::string& html) {
  std::vector<Tag> tags;
  // <style> holds CSS, not markup: skipped whole.
  static const std::regex kTag(R"(<(/?[!A-Za-z0-9]+)([^>]*)>)");
  static const std::regex kAttribute(R"(([^\s=/]+)(?:=("[^"]*"|[^\s"'>]+))?)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kTag); it != std::sregex_iterator();
       ++it) {
    Tag tag{(*it)[1], {}};
    std::string rest = (*it)[2];
    for (auto a = std::sregex_iterator(rest.begin(), rest.end(), kAttribute);
         a != std::sregex_iterator(); ++a) {
      std::string value = (*a)[2];
      if (value.size() >= 2 && value.front() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      tag.attributes.emplace_back((*a)[1], value);
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

// The page's text outside <style>.
std::string without_style(std::string html) {
  size_t start = html.find("<style>");
  size_t end = html.find("</style>");
  if (start != std::string::npos && end != std::string::npos) {
    html.erase(start, end - start);
  }
  return html;
}

TEST(HomePage, DaemonTextNeverBecomesMarkup) {
  std::string page = without_style(home_page({record(2, kHostile), record(1, kHostile)}, 100));
  const std::set<std::string> kOurTags = {
      "!DOCTYPE", "html", "/html", "head",  "/head", "meta",   "title", "/title", "body",
      "/body",    "h1",   "/h1",   "h2",    "/h2",   "nav",    "/nav",  "a",      "/a",
      "p",        "/p",   "code",  "/code", "table", "/table", "thead", "/thead", "tbody",
      "/tbody",   "tr",   "/tr",   "th",    "/th",   "td",     "/td",   "/style"};
  const std::set<std::string> kOurAttributes = {"html", "lang", "charset", "href", "class"};
  const std::regex kOurHref(R"((metrics|config|-/healthy|-/ready|report\?id=[0-9]+))");
  const std::set<std::string> kOurClasses = {"num", "target", "finding", "pass", "warn", "fail"};
  std::vector<Tag> tags = tags_of(page);
  ASSERT_FALSE(tags.empty());
  for (const Tag& tag : tags) {
    EXPECT_TRUE(kOurTags.contains(tag.name)) << "<" << tag.name;
    for (const auto& [name, value] : tag.attributes) {
      EXPECT_TRUE(kOurAttributes.contains(name)) << "<" << tag.name << " " << name;
      if (name == "href") {
        EXPECT_TRUE(std::regex_match(value, kOurHref)) << value;
      }
      if (name == "class") {
        EXPECT_TRUE(kOurClasses.contains(value)) << value;
      }
    }
  }
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("onerror=alert(1)>"), std::string::npos);
  for (std::string shown : {"http://h/" + kHostileShown, "m" + kHostileShown, "v" + kHostileShown,
                            "mode" + kHostileShown, "reason" + kHostileShown,
                            "safe_to_consume: reason=" + kHostileShown}) {
    size_t first = page.find(">" + shown + "</td>");
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_NE(page.find(">" + shown + "</td>", first + 1), std::string::npos) << shown;
  }
}

TEST(HomePage, NewestFirstEachRowLinkingToItsReport) {
  std::string page = home_page({record(7, "seven", CheckStatus::pass, ProbeCause::none),
                                record(5, "five", CheckStatus::warn, ProbeCause::invalid_json),
                                record(3, "three", CheckStatus::fail, ProbeCause::deadline)},
                               100);
  size_t seven = page.find("<a href=\"report?id=7\">#7</a>");
  size_t five = page.find("<a href=\"report?id=5\">#5</a>");
  size_t three = page.find("<a href=\"report?id=3\">#3</a>");
  ASSERT_NE(seven, std::string::npos);
  ASSERT_NE(five, std::string::npos);
  ASSERT_NE(three, std::string::npos);
  EXPECT_LT(seven, five);
  EXPECT_LT(five, three);
  std::string row = page.substr(five, three - five);
  for (std::string cell :
       {"<td class=\"num\">2027-01-05 02:37:18</td>", "<td class=\"target\">http://h/five</td>",
        "<td>mfive</td>", "<td class=\"num\">1.250 s</td>", "<td class=\"warn\">WARN</td>",
        "<td>invalid_json</td>", "<td>vfive</td>", "<td>modefive</td>", "<td>reasonfive</td>",
        "<td class=\"finding\">safe_to_consume: reason=five</td>"}) {
    EXPECT_NE(row.find(cell), std::string::npos) << cell << " in\n" << row;
  }
  EXPECT_NE(page.find("<td class=\"pass\">PASS</td><td>none</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"fail\">FAIL</td><td>deadline</td>"), std::string::npos);
  // A kept report is read at its link, never inlined.
  EXPECT_EQ(page.find("report seven"), std::string::npos);
}

TEST(HomePage, LinksToTheOtherPaths) {
  std::string page = home_page({}, 100);
  for (std::string link : {"<a href=\"metrics\">", "<a href=\"config\">", "<a href=\"-/healthy\">",
                           "<a href=\"-/ready\">"}) {
    EXPECT_NE(page.find(link), std::string::npos) << link;
  }
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(HomePage, NoProbeYetOrTheHistoryOff) {
  std::string empty = home_page({}, 100);
  EXPECT_NE(empty.find("No probe yet. The last 100 are kept here."), std::string::npos);
  EXPECT_EQ(empty.find("<table>"), std::string::npos);
  std::string off = home_page({}, 0);
  EXPECT_NE(off.find("the history is off (<code>--history.limit 0</code>)"), std::string::npos);
  EXPECT_EQ(off.find("<table>"), std::string::npos);
}

struct IdCase {
  std::string name;
  std::string query;
  std::optional<std::uint64_t> id;
};

// clang-format off
const IdCase kIdCases[] = {
    {"One", "id=1", 1},
    {"LeadingZeros", "id=007", 7},
    {"Largest", "id=18446744073709551615", 18446744073709551615u},
    {"PastTheLargest", "id=18446744073709551616", std::nullopt},
    {"TwentyOneDigits", "id=000000000000000000001", std::nullopt},
    {"Zero", "id=0", std::nullopt},
    {"Empty", "", std::nullopt},
    {"NoValue", "id=", std::nullopt},
    {"Negative", "id=-1", std::nullopt},
    {"Plus", "id=+1", std::nullopt},
    {"TrailingLetter", "id=1x", std::nullopt},
    {"Space", "id= 1", std::nullopt},
    {"PercentEncodedDigit", "id=%31", std::nullopt},
    {"AnotherParameter", "id=1&x=2", std::nullopt},
    {"RepeatedId", "id=1&id=2", std::nullopt},
    {"OtherName", "x=1", std::nullopt},
    {"UpperCaseName", "ID=1", std::nullopt},
    {"Fraction", "id=1.0", std::nullopt},
};
// clang-format on

class ReportId : public testing::TestWithParam<IdCase> {};

TEST_P(ReportId, WholeNumberFromOneOnly) {
  Result<std::uint64_t> id = report_id(GetParam().query);
  if (GetParam().id) {
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, *GetParam().id);
  } else {
    ASSERT_FALSE(id) << *id;
    EXPECT_EQ(id.error(), "bad query: expected id=N, N the number of a probe on the page");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportId, testing::ValuesIn(kIdCases),
                         [](const auto& info) { return info.param.name; });

TEST(DebugText, ReportThenABlankLineThenFamilies) {
  EXPECT_EQ(debug_text("ZUN-3 Doctor Report\n  [PASS] /status: HTTP 200\n",
                       "# HELP zun3_doctor_up x\nzun3_doctor_up 1\n"),
            "ZUN-3 Doctor Report\n  [PASS] /status: HTTP 200\n\n# HELP zun3_doctor_up x\n"
            "zun3_doctor_up 1\n");
}

}  // namespace
}  // namespace zun3
