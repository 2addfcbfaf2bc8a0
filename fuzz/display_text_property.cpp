/*
 * Checks the text display_text makes of a parsed JSON value and what to_output_utf8 turns it into,
 * returning a failure line, or an empty string when the input passes or does not parse.
 */
#include <string>
#include <string_view>

#include <optional>

#include "checks/display_text.h"
#include "common/utf8.h"

#include "fuzz_properties.h"
#include "reference_models.h"

namespace zun3::fuzz {

std::string check_display_text(std::string_view bytes) {
  std::optional<JsonValue> v = parsed(bytes);
  if (!v) {
    return {};
  }
  std::string text = display_text(&*v);
  auto ours = code_points(text, true);
  if (!ours) {
    return "display_text is not UTF-8 (surrogates allowed): " + shown(text);
  }
  std::string out = to_output_utf8(text);
  auto strict = code_points(out);
  if (!strict) {
    return "to_output_utf8(display_text) is not strict UTF-8: " + shown(out);
  }
  // Equal counts keep the index into `strict` in range in the loop below.
  if (strict->size() != ours->size()) {
    return "to_output_utf8 changed the number of code points: " + shown(out);
  }
  for (size_t i = 0; i < ours->size(); ++i) {
    char32_t want = is_surrogate((*ours)[i].cp) ? kReplacementChar : (*ours)[i].cp;
    if ((*strict)[i].cp != want) {
      return "to_output_utf8 changed a code point other than a surrogate: " + shown(out);
    }
  }
  // Scalars are not held to this rule. For containers it covers 0x00 to 0x1F, 0x7F to 0x9F and the
  // line breaks.
  if (v->is_container()) {
    for (const CodePoint& c : *strict) {
      if (c.cp < 0x20 || (c.cp >= 0x7F && c.cp < 0xA0) || is_line_break(c.cp)) {
        return "display_text of a container shows a control character: " + shown(out);
      }
    }
  }
  return {};
}

}  // namespace zun3::fuzz
