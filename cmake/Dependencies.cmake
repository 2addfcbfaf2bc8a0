# System libraries, all from Debian packages (tools/setup installs them).
find_package(CURL 7.85 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
