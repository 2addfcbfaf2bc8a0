#include "common/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <utf8proc.h>

namespace zun3 {
namespace {

// Length of the well-formed UTF-8 sequence starting at `p` (1 to 4), or the
// length of its maximal invalid prefix negated (-1 to -3).
// `allow_surrogates` accepts ED A0..BF as a lead-in as well.
int sequence_length(const unsigned char* p, const unsigned char* end, bool allow_surrogates) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    return 1;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) {
      lo = 0xA0;
    } else if (b0 == 0xED && !allow_surrogates) {
      hi = 0x9F;
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) {
      lo = 0x90;
    } else if (b0 == 0xF4) {
      hi = 0x8F;
    }
  } else {
    return -1;
  }
  // The first continuation byte has the narrowed range, the rest 80..BF.
  int i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) {
      return -i;
    }
    unsigned char b = p[i];
    if (b < lo || b > hi) {
      return -i;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// Past the whole 32-byte blocks of ASCII from `p` on. Most bodies are valid
// and mostly ASCII; checking them a block at a time instead of a byte at a
// time makes a 22 MB JSON answer's extra cost about 15 % smaller (paired runs
// of the doctor against the benchmark's /status of 330,000 objects,
// bench/run.py).
const unsigned char* skip_ascii_blocks(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0) {
      break;
    }
    p += 32;
  }
  return p;
}

void append_replacement(std::string& out) {
  out.append("\xEF\xBF\xBD");
}

}  // namespace

std::string repair_utf8(std::string bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* p = begin;
  // Find where the first invalid byte is, if any.
  while (p < end) {
    p = skip_ascii_blocks(p, end);
    if (p == end) {
      break;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int n = sequence_length(p, end, false);
    if (n < 0) {
      break;
    }
    p += n;
  }
  if (p == end) {
    return bytes;
  }
  std::string out;
  out.reserve(bytes.size() + 16);
  out.append(bytes.data(), static_cast<size_t>(p - begin));
  while (p < end) {
    int n = sequence_length(p, end, false);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      p += n;
    } else {
      append_replacement(out);
      p += -n;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    append_replacement(out);
  }
}

char32_t next_code_point(std::string_view text, size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  int n = sequence_length(p, end, true);
  if (n < 0) {
    pos += 1;
    return kReplacementChar;
  }
  pos += static_cast<size_t>(n);
  switch (n) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

char32_t previous_code_point(std::string_view text, size_t& end) {
  // Step back over at most three continuation bytes to the lead byte.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  size_t pos = start;
  char32_t cp = next_code_point(text, pos);
  if (pos != end) {
    // Not one whole sequence ending at `end`: take the last byte alone.
    end -= 1;
    return kReplacementChar;
  }
  end = start;
  return cp;
}

std::string to_output_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = next_code_point(text, pos);
    if (is_surrogate(cp) || (cp == kReplacementChar && pos - start == 1)) {
      append_replacement(out);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

void make_output_utf8(std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = next_code_point(text, pos);
    if (is_surrogate(cp) || (cp == kReplacementChar && pos - start == 1)) {
      text = to_output_utf8(text);
      return;
    }
  }
}

bool is_hidden_code_point(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

void append_escape(std::string& out, char32_t cp) {
  char buf[16];
  if (cp < 0x100) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
  } else if (cp < 0x10000) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
  }
  out.append(buf);
}

}  // namespace zun3
