/*
 * Builds complete HTTP answers as strings for the test servers, from a body the caller passes or
 * from the fake daemon's healthy bodies.
 */
#include "support/daemon_answers.h"

#include <utility>

namespace zun3::e2e {

std::string http_response(std::string_view body, std::string_view type) {
  return fake::response_with_length(200, type, body);
}

std::string metrics_response(std::string_view body) {
  return http_response(body, fake::kMetricsType);
}

std::string answer_with_length(std::string_view body, std::string_view extra) {
  // Since `extra` comes before the last CRLF, an empty one still leaves the blank line that ends
  // the header.
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

std::map<std::string, std::string> healthy_files() {
  std::map<std::string, std::string> files;
  for (const fake::HealthyAnswer& answer : fake::healthy_answers()) {
    files[std::string(answer.path.substr(1))] = answer.body;
  }
  return files;
}

RawReply trickled(std::string_view type, std::string_view body, double pause) {
  std::string response = http_response(body, type);
  std::string head = response.substr(0, response.size() - body.size());
  // An odd length puts the spare byte in the second half: 5 bytes go out as 2, then 3.
  size_t half = body.size() / 2;
  return {{{0, head},
           {pause, std::string(body.substr(0, half))},
           {pause, std::string(body.substr(half))}}};
}

}  // namespace zun3::e2e
