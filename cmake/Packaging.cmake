# The Debian package, made by CPack from the same installation as `cmake --install`
# (scripts/package.sh configures a build for the prefix /usr and runs it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelle)
set(CPACK_PACKAGE_VENDOR Vellumcraft)
set(CPACK_PACKAGE_CONTACT "Vellumcraft <tarvelle@vellumcraft.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://ip.vellumcraft.com/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mails groups when the public IPv4 address changes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarvelle watches this machine's public IPv4 address. When the address changes
it mails every enabled mail group through an SMTP server, and it can publish
the new address to an online lookup service. It finds the address from the
machine's own interfaces, by a route trace to the first public router, or from
a web page, optionally through an HTTP proxy.

The package holds the desktop program (tarvelle: a tray icon and a Traditional
Chinese window) and tarvelle-cli, which does the same without a display and
comes with a systemd user unit.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tarvelle_VERSION_ARCH.deb
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The paths compiled into the programs (help page, unit) are those of the configured prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# The libraries the programs link, found by dpkg-shlibdeps, and what they load while running,
# which it cannot see: libcurl (opened on the first page fetch), OpenSSL's libssl.so.3 (opened for
# mail over TLS; the GnuTLS flavour of libcurl does not bring it), the trust store that TLS mail and
# dynamic-DNS updates verify servers with, the font with the window's Chinese glyphs, and Qt's SVG
# image and icon plugins that draw the program's pictures.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl3-gnutls, libssl3 | libssl3t64, ca-certificates, fonts-wqy-microhei, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")

# What every Debian package carries in its documentation folder: the copyright file and the
# changelog, compressed without a name or time stamp so the same sources give the same bytes.
set(TARVELLE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvelle)
configure_file(${CMAKE_SOURCE_DIR}/res/debian/changelog.in
  ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/res/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${TARVELLE_DOC_DIR})

include(CPack)
