# `make package`: a Debian package made by CPack from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trawlet)
set(CPACK_PACKAGE_VENDOR "The Trawlet developers")
set(CPACK_PACKAGE_CONTACT "${TRAWLET_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network monitor for the desktop: packets and Wi-Fi networks")
set(CPACK_PACKAGE_DESCRIPTION
    "Trawlet shows, in one window, the IPv4 TCP and UDP packets that pass the\n"
    "machine's own addresses, decoded field by field and filtered by IP and port\n"
    "rules, and the Wi-Fi networks the wireless adapter hears.\n"
    "\n"
    "Capture runs through a small helper that alone holds CAP_NET_RAW and\n"
    "CAP_NET_ADMIN, and only members of the trawlet group may run it.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRAWLET_MAINTAINER}")
# The libraries' packages come from dpkg-shlibdeps; the post-install script's
# tools (addgroup, setcap) are no library, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
# Qt's Wayland platform plugin: a native window on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(TRAWLET_PACKAGED_HELPER ${CPACK_PACKAGING_INSTALL_PREFIX}/${TRAWLET_HELPER_DIR}/trawlet-capture)
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/${script}.in ${PROJECT_BINARY_DIR}/packaging/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst ${PROJECT_BINARY_DIR}/packaging/postrm)

include(CPack)
