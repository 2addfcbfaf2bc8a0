# Optimised builds get the hardening Debian's dpkg-buildflags applies with
# hardening=+all: fortified libc calls, strong stack protector, format
# checks, full RELRO with immediate binding, and position-independent
# executables. Sanitizer and fuzzing builds bring their own instrumentation.
option(ZUN3_HARDEN "Harden optimised builds as Debian packages are" ON)
if(ZUN3_HARDEN AND NOT ZUN3_SANITIZE AND NOT ZUN3_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(optimised $<NOT:$<CONFIG:Debug>>)
  add_compile_definitions($<${optimised}:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  unset(optimised)
endif()
# Whether the doctor comes out with all of it, for the packaging test.
if(ZUN3_HARDEN AND NOT ZUN3_SANITIZE AND NOT ZUN3_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(ZUN3_HARDENED hardened)
else()
  set(ZUN3_HARDENED not-hardened)
endif()
