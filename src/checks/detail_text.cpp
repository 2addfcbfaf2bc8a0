#include "checks/detail_text.h"

namespace zun3 {

DetailText& DetailText::operator+=(std::string words) {
  if (!words.empty()) {
    pieces_.emplace_back(std::move(words));
  }
  return *this;
}

DetailText& DetailText::refer(std::string_view kept) {
  if (!kept.empty()) {
    pieces_.emplace_back(kept);
  }
  return *this;
}

size_t DetailText::size() const {
  size_t total = 0;
  for_each_piece([&total](std::string_view piece) { total += piece.size(); });
  return total;
}

std::string DetailText::text() const {
  std::string out;
  append_detail(out, *this);
  return out;
}

std::string DetailText::prefix(size_t max_bytes) const {
  std::string out;
  for_each_piece(
      [&](std::string_view piece) { out.append(piece.substr(0, max_bytes - out.size())); });
  return out;
}

bool operator==(const DetailText& a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  bool same = true;
  a.for_each_piece([&](std::string_view piece) {
    same = same && b.starts_with(piece);
    b.remove_prefix(piece.size());
  });
  return same;
}

void append_detail(std::string& out, const DetailText& detail) {
  out.reserve(out.size() + detail.size());
  detail.for_each_piece([&out](std::string_view piece) { out.append(piece); });
}

}  // namespace zun3
