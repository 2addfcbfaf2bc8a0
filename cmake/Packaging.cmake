# The Debian packages (`cpack -G DEB` in the build folder), one per install
# component: zun3-doctor (`doctor`: the doctor, its node_exporter textfile
# writer and its monitoring plugin with their manual pages, shell
# completions, the report schema, licence, changelog, example systemd units,
# alert and recording rules with their promtool test, the fleet dashboard),
# zun3-fake-daemon (`fake-daemon`: the stand-in daemon for rehearsals, its
# manual page, licence and changelog) and zun3-doctor-exporter (`exporter`:
# the multi-target exporter, its manual page, completions, systemd unit,
# configuration file, scrape examples, licence and changelog).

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
install(FILES packaging/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zun3-fake-daemon COMPONENT fake-daemon)
install(FILES packaging/zun3-doctor.lintian-overrides RENAME zun3-doctor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT doctor)
install(FILES packaging/zun3-doctor.service packaging/zun3-doctor.timer
              packaging/zun3-doctor-textfile.service packaging/zun3-doctor-textfile.timer
              packaging/zun3-doctor-textfile@.service packaging/zun3-doctor-textfile@.timer
              packaging/zun3-doctor.rules.yml packaging/zun3-doctor.rules.test.yml
              packaging/zun3-doctor.inhibit.yml packaging/zun3.conf
              packaging/zun3-fleet.cfg packaging/zun3-fleet.conf
              packaging/grafana/zun3-doctor-fleet.json
        DESTINATION ${doc_dir}/examples COMPONENT doctor)
# The plugin's Nagios command definitions go where Debian's monitoring-plugins
# keep theirs and Debian's Nagios reads them, /etc/nagios-plugins/config, a
# conffile of the package; an install under another prefix puts them in its
# etc/. Decided at install time: cpack installs with the prefix /usr.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(nagios_config /etc/nagios-plugins/config)
  else()
    set(nagios_config \"\${CMAKE_INSTALL_PREFIX}/etc/nagios-plugins/config\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/zun3.cfg\" DESTINATION \"\${nagios_config}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
" COMPONENT doctor)
# The exporter's unit goes where Debian's packages put theirs and its
# configuration, a conffile, in /etc/zun3-doctor; an install under another
# prefix puts both under it. Decided at install time, as above.
install(FILES packaging/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zun3-doctor-exporter COMPONENT exporter)
install(FILES packaging/zun3-doctor-exporter.prometheus.yml
              packaging/zun3-doctor-exporter.shards.prometheus.yml
              packaging/zun3-doctor-exporter.targets.yml
              packaging/zun3-doctor-exporter.scrapeconfig.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zun3-doctor-exporter/examples COMPONENT exporter)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(units /lib/systemd/system)
    set(config /etc/zun3-doctor)
  else()
    set(units \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
    set(config \"\${CMAKE_INSTALL_PREFIX}/etc/zun3-doctor\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/zun3-doctor-exporter.service\" DESTINATION \"\${units}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/exporter.yml\" DESTINATION \"\${config}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
" COMPONENT exporter)
unset(doc_dir)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zun3-doctor)
set(CPACK_PACKAGE_CONTACT "${ZUN3_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUN3_PACKAGE_MAINTAINER}")
# Each description opens with its package's own synopsis line, so CPack's
# one summary for all packages stays empty.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENT_DOCTOR_DESCRIPTION
    "${PROJECT_DESCRIPTION}
zun3-doctor probes the /status, /health, /contract and /metrics endpoints of a
ZUN-3 daemon over HTTP or HTTPS, judges nine checks (PASS, WARN or FAIL) and
writes one report as text or JSON. Its exit status suits cron, systemd timers
and monitoring systems. zun3-doctor-textfile writes the same verdict for the
textfile collector of Prometheus' node_exporter; example alert rules come
with it. The package also installs check_zun3, a plugin for Nagios, Icinga
and the other monitors that run plugins.")
set(CPACK_COMPONENT_FAKE-DAEMON_DESCRIPTION
    "Stand-in ZUN-3 daemon for rehearsing monitoring
zun3-fake-daemon answers the /status, /health, /contract and /metrics
endpoints on a loopback address as a healthy ZUN-3 daemon does, or as one
that misbehaves: named scenarios give a version mismatch, an unsafe
contract, missing configuration, endpoints that answer errors, broken JSON,
and connections that hang, close or stall. Point zun3-doctor, its timer or a
monitoring plugin at it and watch the alert fire before a real daemon
misbehaves.")
set(CPACK_COMPONENT_EXPORTER_DESCRIPTION
    "ZUN-3 daemon diagnostics as a multi-target Prometheus exporter
zun3-doctor-exporter runs the nine checks of zun3-doctor against a ZUN-3
daemon at each Prometheus scrape of /probe?target=BASE_URL and answers with
the same metrics as zun3-doctor-textfile, so that one exporter watches a
fleet from one place, daemons in containers and on other teams' hosts
included. It probes only the base URLs and networks its configuration
allows (loopback alone as installed). The package brings a confined systemd
unit, not enabled, and example scrape configurations for Prometheus, file
service discovery, hashmod sharding and the Prometheus Operator.")
set(CPACK_STRIP_FILES ON)
# Folders in the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_COMPONENTS_ALL doctor fake-daemon exporter)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DOCTOR_PACKAGE_NAME zun3-doctor)
set(CPACK_DEBIAN_FAKE-DAEMON_PACKAGE_NAME zun3-fake-daemon)
set(CPACK_DEBIAN_FAKE-DAEMON_PACKAGE_SUGGESTS zun3-doctor)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_NAME zun3-doctor-exporter)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SUGGESTS "prometheus, zun3-doctor, zun3-fake-daemon")
# dpkg keeps an operator's changes to the command definitions on upgrade,
set(CPACK_DEBIAN_DOCTOR_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
# and to the exporter's configuration; CPack takes the list by its file name.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/exporter/conffiles "/etc/zun3-doctor/exporter.yml\n")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/exporter/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps on the installed binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
