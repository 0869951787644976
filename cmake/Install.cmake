# Install rules: the program, its capture helper, the help file and what a
# Linux desktop needs to list it (menu entry, icons, AppStream, man page).
include(GNUInstallDirs)

set(TRAWLET_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/trawlet)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS trawlet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window starts the helper from ../libexec/trawlet beside its own folder.
# Root's and its group's only: the package's post-install script gives it
# the group trawlet and its capabilities.
install(TARGETS trawlet-capture RUNTIME DESTINATION ${TRAWLET_HELPER_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

if(TARGET help_file)
  install(FILES ${PROJECT_BINARY_DIR}/Trawlet.chm DESTINATION ${CMAKE_INSTALL_DATADIR}/trawlet)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/org.trawlet.Trawlet.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.trawlet.Trawlet.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/trawlet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/trawlet-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME trawlet.png)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/trawlet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Installed by hand (not by the package, whose post-installation script
# does it): the helper still needs its group and capabilities, which only
# root can give.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    message(STATUS \"To let the trawlet group capture, run as root:\")
    message(STATUS \"  addgroup --system trawlet\")
    message(STATUS \"  chown root:trawlet \${CMAKE_INSTALL_PREFIX}/${TRAWLET_HELPER_DIR}/trawlet-capture\")
    message(STATUS \"  setcap cap_net_raw,cap_net_admin+ep \${CMAKE_INSTALL_PREFIX}/${TRAWLET_HELPER_DIR}/trawlet-capture\")
  endif()")
