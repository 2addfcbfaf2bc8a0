/*
 * Checks that a DetailText built from its own words and from views of text kept elsewhere behaves
 * as one joined string. Each table row is a list of pieces, added in order and then compared
 * through text, size, equality, prefix and append_detail.
 */
#include "checks/detail_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zun3 {
namespace {

// A detail made of pieces: words of its own (own) or views of kept text.
struct Piece {
  // True adds the piece with refer, false with +=.
  bool kept;
  const char* text;
};

struct DetailCase {
  const char* name;
  std::vector<Piece> pieces;
  const char* text;
};

void PrintTo(const DetailCase& c, std::ostream* os) {
  *os << c.name;
}

const DetailCase kDetailCases[] = {
    {"Empty", {}, ""},
    {"OwnWordsOnly", {{false, "status=1.4.2"}}, "status=1.4.2"},
    {"KeptOnly", {{true, "1.4.2"}}, "1.4.2"},
    {"WordsAroundKept",
     {{false, "metrics_daemon="}, {true, "1.4.2"}, {false, ", metrics_contract="}, {true, "2026"}},
     "metrics_daemon=1.4.2, metrics_contract=2026"},
    {"EmptyPiecesLeaveNoTrace", {{false, ""}, {true, ""}, {false, "x"}, {true, ""}}, "x"},
};

class Detail : public testing::TestWithParam<DetailCase> {};

TEST_P(Detail, IsItsPiecesInOrder) {
  const DetailCase& c = GetParam();
  // The kept text lives apart from the detail, as the run's answers do.
  std::vector<std::string> kept;
  // Growing the vector would move its strings, and short ones hold their characters inside the
  // string object, so views taken earlier would dangle.
  kept.reserve(c.pieces.size());
  DetailText detail;
  for (const Piece& piece : c.pieces) {
    if (piece.kept) {
      detail.refer(kept.emplace_back(piece.text));
    } else {
      detail += piece.text;
    }
  }
  const std::string text = c.text;
  EXPECT_EQ(detail.text(), text);
  EXPECT_EQ(detail.size(), text.size());
  EXPECT_TRUE(detail == text);
  EXPECT_FALSE(detail == text + "!");
  // Runs one past the end, where prefix must return the whole text, as substr does.
  for (size_t n = 0; n <= text.size() + 1; ++n) {
    EXPECT_EQ(detail.prefix(n), text.substr(0, n)) << n;
  }
  std::string out = "> ";
  append_detail(out, detail);
  EXPECT_EQ(out, "> " + text);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Detail, testing::ValuesIn(kDetailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both texts have the same 7 characters in length as "v=1.4.2"; one differs in the referred piece,
// the other in the detail's own words.
TEST(Detail, ADifferentTextOfTheSameSizeDiffers) {
  std::string kept = "1.4.2";
  DetailText detail = "v=";
  detail.refer(kept);
  EXPECT_FALSE(detail == "v=1.4.3");
  EXPECT_FALSE(detail == "w=1.4.2");
}

}  // namespace
}  // namespace zun3
