# System libraries, all from Debian packages (tools/setup.sh installs them),
# linked as shared libraries so that their security updates reach the doctor.
find_package(CURL 7.85 REQUIRED)
# libcurl is built on OpenSSL; the doctor hands it OpenSSL's default trust paths.
find_package(OpenSSL REQUIRED)
# utf8proc gives the general category of a code point, which decides what
# display text shows as itself and what it escapes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc>=2.5)
# The exporter's HTTP server is Boost.Beast over Boost.Asio, header-only
# (Debian's libboost-dev); its configuration is YAML read by yaml-cpp.
find_package(Boost 1.74 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(Threads REQUIRED)
