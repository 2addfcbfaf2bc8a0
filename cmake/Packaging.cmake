# The Debian package (`cpack -G DEB` in the build folder): the doctor with
# its manual page, bash completion and report schema, i.e. the `doctor`
# install component. The fake daemon is a testing aid and stays out.
set(ZUN3_PACKAGE_MAINTAINER "ZUN-3 doctor maintainers <zun3-doctor@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zun3-doctor)
set(CPACK_PACKAGE_CONTACT "${ZUN3_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_COMPONENT_DOCTOR_DESCRIPTION
    "zun3-doctor probes the /status, /health, /contract and /metrics endpoints of a
ZUN-3 daemon over HTTP or HTTPS, judges nine checks (PASS, WARN or FAIL) and
writes one report as text or JSON. Its exit status suits cron, systemd timers
and monitoring systems.")
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL doctor)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DOCTOR_PACKAGE_NAME zun3-doctor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps on the installed binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
