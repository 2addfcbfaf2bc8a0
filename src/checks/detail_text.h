#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zun3 {

// A check's detail: words of its own, and views of text the run keeps (the
// labels of /metrics), so that a label as long as the body is not copied
// into the detail. The text is the pieces in order.
class DetailText {
 public:
  DetailText() = default;
  DetailText(std::string words) { *this += std::move(words); }
  DetailText(const char* words) : DetailText(std::string(words)) {}

  // Appends words of the detail's own.
  DetailText& operator+=(std::string words);
  // Appends a view of text that must outlive the detail.
  DetailText& refer(std::string_view kept);

  size_t size() const;
  bool empty() const { return size() == 0; }
  // The whole text, copied.
  std::string text() const;
  // Its first `max_bytes` bytes at most, copied.
  std::string prefix(size_t max_bytes) const;
  // Calls `use` with each piece of the text in order.
  template <typename Use>
  void for_each_piece(Use use) const {
    for (const Piece& piece : pieces_) {
      use(view(piece));
    }
  }

  friend bool operator==(const DetailText& a, std::string_view b);

 private:
  using Piece = std::variant<std::string, std::string_view>;
  static std::string_view view(const Piece& piece) {
    return piece.index() == 0 ? std::string_view(std::get<0>(piece)) : std::get<1>(piece);
  }
  std::vector<Piece> pieces_;
};

// `detail`'s text appended to `out`, which grows once.
void append_detail(std::string& out, const DetailText& detail);

}  // namespace zun3
