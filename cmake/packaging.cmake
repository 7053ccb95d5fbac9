# Packages made by CPack from the install rules: a .deb on Linux (scripts/package.sh), a WiX
# installer on Windows (docs/windows-build.md). Both take their version from the project's.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_VERSION ${CORVANE_VERSION_TEXT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${CORVANE_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane keeps notes (cards, with file attachments) in encrypted vaults on the
owner's own computers. Every save is a new sealed revision and the whole
history stays readable. The owner's devices find each other on the local
network and synchronise directly, with no server. Every key comes from a
12-word recovery phrase.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://${CORVANE_WEBSITE_DOMAIN})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Corvane)
# The Start menu entry: program, then the name it shows.
set(CPACK_PACKAGE_EXECUTABLES corvane Corvane)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR WIX)
  # Never change it: Windows finds an older install to upgrade by this id.
  set(CPACK_WIX_UPGRADE_GUID 7D5E0F3A-2C41-4B8E-9A6F-3C1D2E4B5A60)
  set(CPACK_WIX_PRODUCT_ICON ${PROJECT_SOURCE_DIR}/host/windows/corvane.ico)
  set(CPACK_WIX_PROGRAM_MENU_FOLDER Corvane)
  # windeployqt copies the Qt libraries, plugins and the QML modules the screens import next to
  # the installed program; the installer then carries them.
  find_program(CORVANE_WINDEPLOYQT windeployqt HINTS ${Qt6_DIR}/../../../bin)
  if(CORVANE_WINDEPLOYQT)
    install(CODE "
      execute_process(COMMAND \"${CORVANE_WINDEPLOYQT}\" --qmldir \"${PROJECT_SOURCE_DIR}/ui\"
                      --no-translations
                      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/corvane.exe\"
                      COMMAND_ERROR_IS_FATAL ANY)")
  endif()
  # The vcpkg libraries (libsodium, qrencode, SQLite) sit next to the built programs.
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ DESTINATION ${CMAKE_INSTALL_BINDIR}
          FILES_MATCHING PATTERN "*.dll")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CORVANE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)

  # The libraries the programs link come from dpkg-shlibdeps; what they load at run time is
  # named here: the QML modules the screens import, the platform plugins and a font for the text
  # (the icon font is built in); the picture formats, the system key store and the DNS-SD daemon
  # are recommended.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qt6-qpa-plugins, fonts-dejavu-core")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "qt6-image-formats-plugins, qt6-xdgdesktopportal-platformtheme, gnome-keyring, avahi-daemon")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
