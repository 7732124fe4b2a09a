# Installs the desktop files and makes the Debian package (cpack -G DEB).
# The program itself is installed by src/CMakeLists.txt.

set(SORVANE_APP_ID io.github.sorvane.Sorvane)

if(UNIX AND NOT APPLE)
  include(GNUInstallDirs)
  install(FILES ${PROJECT_SOURCE_DIR}/data/linux/${SORVANE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/linux/${SORVANE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${SORVANE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME sorvane)
set(CPACK_PACKAGE_VENDOR "The Sorvane developers")
set(CPACK_PACKAGE_CONTACT "The Sorvane developers <sorvane@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://sorvane.github.io/Sorvane/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Add, extract and remove the chapter marks of MP4 videos")
set(CPACK_PACKAGE_DESCRIPTION
  "A small desktop tool that writes a chapter list into a copy of an MP4 file, saves the chapters of an MP4 file as a text file and makes copies of MP4 files without chapters. It runs MP4Box from GPAC for every MP4 operation.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MP4Box does every MP4 operation; without it the program starts but can only
# edit chapter lists.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gpac)

include(CPack)
