# System libraries, all from Debian packages (tools/setup.sh installs them).
find_package(CURL 7.85 REQUIRED)
# libcurl is built on OpenSSL; the doctor hands it OpenSSL's default trust paths.
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc data)

# The doctor needs ICU only for the general category of a code point, which
# lives in the static library's own tables. Linking it statically (with
# libstdc++, which ICU would otherwise pull in) keeps start-up as cheap as a
# plain curl: no ICU data file mapped, fewer libraries to relocate.
option(ZUN3_STATIC_ICU "Link ICU and libstdc++ statically into zun3-doctor" ON)
add_library(zun3_icu INTERFACE)
find_library(ZUN3_ICU_UC_STATIC NAMES libicuuc.a)
find_library(ZUN3_ICU_DATA_STATIC NAMES libicudata.a)
if(ZUN3_STATIC_ICU AND NOT ZUN3_SANITIZE AND ZUN3_ICU_UC_STATIC AND ZUN3_ICU_DATA_STATIC)
  target_include_directories(zun3_icu INTERFACE ${ICU_INCLUDE_DIRS})
  target_link_libraries(zun3_icu INTERFACE ${ZUN3_ICU_UC_STATIC} ${ZUN3_ICU_DATA_STATIC} ${CMAKE_DL_LIBS})
  set(ZUN3_STATIC_RUNTIME_FLAGS -static-libstdc++ -static-libgcc)
else()
  target_link_libraries(zun3_icu INTERFACE ICU::uc)
  set(ZUN3_STATIC_RUNTIME_FLAGS "")
endif()
