// The libFuzzer entry point of every target: fuzz/CMakeLists.txt builds it
// once per property, naming its check function in ZUN3_FUZZ_CHECK.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string broken = zun3::fuzz::ZUN3_FUZZ_CHECK(bytes);
  if (!broken.empty()) {
    std::fprintf(stderr, "property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
