# The Debian package (`cpack -G DEB` in the build folder): the doctor and its
# node_exporter textfile writer with their manual pages and shell
# completions, the report schema, licence, changelog, example systemd units
# and alert rules, i.e. the `doctor` install component. The fake daemon
# is a testing aid and stays out.

# Who answers for the package: by default whoever Debian's own tools would
# name (DEBFULLNAME and DEBEMAIL), else the project's maintainers.
set(default_maintainer "ZUN-3 doctor maintainers <zun3-doctor@example.org>")
if(DEFINED ENV{DEBEMAIL} AND "$ENV{DEBEMAIL}" MATCHES "<.*>")
  set(default_maintainer "$ENV{DEBEMAIL}")
elseif(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(ZUN3_PACKAGE_MAINTAINER "${default_maintainer}"
    CACHE STRING "Maintainer field of the Debian package, as \"Name <address>\"")
unset(default_maintainer)

# The package's documentation folder: copyright (machine-readable), the
# changelog of this native package, compressed as Debian does, and examples.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(packaging/changelog.in packaging/changelog @ONLY)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${changelog} > ${changelog}.gz
  DEPENDS ${changelog}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog}.gz)
install(FILES packaging/copyright ${changelog}.gz DESTINATION ${doc_dir} COMPONENT doctor)
install(FILES packaging/zun3-doctor.service packaging/zun3-doctor.timer
              packaging/zun3-doctor-textfile.service packaging/zun3-doctor-textfile.timer
              packaging/zun3-doctor.rules.yml
        DESTINATION ${doc_dir}/examples COMPONENT doctor)
unset(doc_dir)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zun3-doctor)
set(CPACK_PACKAGE_CONTACT "${ZUN3_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUN3_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_COMPONENT_DOCTOR_DESCRIPTION
    "zun3-doctor probes the /status, /health, /contract and /metrics endpoints of a
ZUN-3 daemon over HTTP or HTTPS, judges nine checks (PASS, WARN or FAIL) and
writes one report as text or JSON. Its exit status suits cron, systemd timers
and monitoring systems. zun3-doctor-textfile writes the same verdict for the
textfile collector of Prometheus' node_exporter; example alert rules come
with it.")
set(CPACK_STRIP_FILES ON)
# Folders in the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_COMPONENTS_ALL doctor)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DOCTOR_PACKAGE_NAME zun3-doctor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps on the installed binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
