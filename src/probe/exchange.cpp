#include "probe/exchange.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <string>

#include "probe/content_length.h"
#include "probe/probe_messages.h"
#include "probe/status_line.h"

namespace zun3 {
namespace {

// Asks for huge pages under the `size` bytes at `data`, where the system
// grants them on request. Touching tens of megabytes 4 KiB page by page costs
// more than checking the JSON in them: with the advice, a run against the
// benchmark's 22 MB /status of 330,000 objects (bench/run.py) takes about
// 0.6x the CPU time of one without.
void advise_huge_pages(char* data, size_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (size < 4 * kHuge) {
    return;
  }
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}

// Reserves room for a body of `length` bytes, as announced by the daemon.
// Room that is never filled costs address space, not memory; past a cap the
// body grows as the bytes actually come.
void reserve_body(std::string& body, size_t length) {
  constexpr size_t kMaxReserve = size_t{64} << 20;
  size_t room = std::min(length, kMaxReserve);
  try {
    body.reserve(room);
  } catch (const std::exception&) {
    return;
  }
  advise_huge_pages(body.data(), room);
}

// A header line of the form "name: value". After the final answer's header
// block it is a trailer, never a status line.
bool is_field_line(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) {
    return false;
  }
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

}  // namespace

bool is_success(long code) {
  return code >= 200 && code <= 299;
}

bool Exchange::take_header_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  // Each answer, interim ones and redirects included, starts with its status
  // line and ends its header block with a blank line; trailers follow the
  // body of the final one.
  if (line.empty()) {
    at_answer_start = true;
    header_complete = !interim;
    return true;
  }
  if (!at_answer_start) {
    return take_field_line(line);
  }
  if (header_complete && is_field_line(line)) {
    return true;
  }
  at_answer_start = false;
  header_complete = false;
  content_length.reset();
  try {
    malformed = status_line_problem(line);
    if (malformed) {
      return false;
    }
    status_line.assign(line);
  } catch (const std::exception&) {
    return false;
  }
  int code = status_line_code(line);
  interim = code >= 100 && code <= 199 && code != 101;
  return true;
}

// The HTTP client reads some malformed Content-Length values its own way
// (an overflowing one as no length, "2x" as 2): each answer's is checked
// here, before it frames a body.
bool Exchange::take_field_line(std::string_view line) {
  if (!is_content_length_line(line)) {
    return true;
  }
  std::string_view value = line.substr(line.find(':') + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
    value.remove_prefix(1);
  }
  try {
    malformed = content_length_problem(value, content_length);
  } catch (const std::exception&) {
    return false;
  }
  if (malformed) {
    return false;
  }
  content_length = read_content_length(value).length;
  return true;
}

bool Exchange::take_body(const char* data, size_t size) {
  if (!reserved) {
    reserved = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (!is_success(code)) {
      // The probe has failed whatever the body says: stop reading it.
      refused_status = true;
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && !*sink) {
      reserve_body(body, static_cast<size_t>(length));
    }
  }
  try {
    if (*sink) {
      (*sink)(std::string_view(data, size));
    } else {
      body.append(data, size);
    }
    received += size;
  } catch (const std::exception&) {
    // Nothing may be thrown through libcurl.
    out_of_memory = true;
    return false;
  }
  return true;
}

std::optional<ProbeFailure> Exchange::refusal(long code) const {
  if (out_of_memory) {
    return ProbeFailure{ProbeCause::other, "Out of memory: the body of " +
                                               std::to_string(received) +
                                               " bytes read so far cannot grow"};
  }
  if (malformed) {
    return ProbeFailure{ProbeCause::protocol, *malformed};
  }
  if (refused_status) {
    return ProbeFailure{ProbeCause::http_status, http_error(code, status_line)};
  }
  return std::nullopt;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  size_t n = size * count;
  return static_cast<Exchange*>(user)->take_header_line(std::string_view(data, n)) ? n : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  size_t n = size * count;
  return static_cast<Exchange*>(user)->take_body(data, n) ? n : CURL_WRITEFUNC_ERROR;
}

}  // namespace zun3
