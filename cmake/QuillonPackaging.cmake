# Installation and the Debian package: `cmake --install` puts the program, its libraries, the
# desktop entry and the icons under the prefix; `cpack -G DEB` builds the package from that.
#
#   bin/Quillon                                   the program
#   lib/<architecture>/quillon/                   App and the libraries it shares with the program
#   share/applications/quillon.desktop
#   share/icons/hicolor/<size>/apps/quillon.png, share/icons/hicolor/scalable/apps/quillon.svg
#   share/doc/quillon/copyright, changelog.gz     the package's licences and its changes
#   share/man/man1/Quillon.1.gz                   the manual page

set(QUILLON_ICON_SIZES 16 22 24 32 48 64 128 256 512)
# The private libraries live in the architecture's folder, below what the dynamic linker's
# cache looks at: the program finds them through its run path, and the package needs no
# ldconfig in its scripts.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QUILLON_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/quillon)
else()
  set(QUILLON_PRIVATE_LIBDIR lib/quillon)
endif()
target_compile_definitions(Quillon PRIVATE QUILLON_PRIVATE_LIBDIR="${QUILLON_PRIVATE_LIBDIR}")
set(QUILLON_PACKAGE_MAINTAINER "Quillon developers <maintainers@quillon.app>" CACHE STRING
  "The package's maintainer: a name and a mail address")

# The icon's PNG sizes are drawn from its SVG at build time.
add_executable(quillon_render_icons ${PROJECT_SOURCE_DIR}/packaging/render_icons.cpp)
target_link_libraries(quillon_render_icons PRIVATE Qt6::Gui Qt6::Svg)
quillon_warnings(quillon_render_icons)
set(quillon_icon_svg ${PROJECT_SOURCE_DIR}/packaging/icons/quillon.svg)
set(quillon_icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
set(quillon_icon_pngs)
foreach(size IN LISTS QUILLON_ICON_SIZES)
  list(APPEND quillon_icon_pngs ${quillon_icon_dir}/${size}x${size}/apps/quillon.png)
endforeach()
add_custom_command(OUTPUT ${quillon_icon_pngs}
  # A sanitizer build's leak check has no say over a drawing tool.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:quillon_render_icons> ${quillon_icon_svg} ${quillon_icon_dir}
          ${QUILLON_ICON_SIZES}
  DEPENDS quillon_render_icons ${quillon_icon_svg}
  COMMENT "Drawing the app icon in the icon theme's sizes")
add_custom_target(quillon_icons ALL DEPENDS ${quillon_icon_pngs})

# The changelog and the manual page go into the package compressed, without a name or a time
# stamp inside (gzip -n), so the same sources give the same package.
find_program(QUILLON_GZIP gzip REQUIRED)
set(quillon_doc_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${quillon_doc_dir}/changelog
  @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/quillon.1 ${quillon_doc_dir}/Quillon.1 COPYONLY)
add_custom_command(OUTPUT ${quillon_doc_dir}/changelog.gz ${quillon_doc_dir}/Quillon.1.gz
  COMMAND ${QUILLON_GZIP} -n -9 -k -f ${quillon_doc_dir}/changelog ${quillon_doc_dir}/Quillon.1
  DEPENDS ${quillon_doc_dir}/changelog ${quillon_doc_dir}/Quillon.1
  COMMENT "Compressing the changelog and the manual page")
add_custom_target(quillon_docs ALL
  DEPENDS ${quillon_doc_dir}/changelog.gz ${quillon_doc_dir}/Quillon.1.gz)

# The program finds its private libraries next to App, wherever the prefix is.
set_target_properties(Quillon PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUILLON_PRIVATE_LIBDIR}")
set_target_properties(App quillon_platform quillon_embedding quillon_json PROPERTIES
  INSTALL_RPATH "$ORIGIN")

install(TARGETS Quillon RUNTIME DESTINATION bin)
install(TARGETS App quillon_platform quillon_embedding quillon_json
  LIBRARY DESTINATION ${QUILLON_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillon.desktop DESTINATION share/applications)
install(FILES ${quillon_icon_svg} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size IN LISTS QUILLON_ICON_SIZES)
  install(FILES ${quillon_icon_dir}/${size}x${size}/apps/quillon.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${quillon_doc_dir}/changelog.gz
  DESTINATION share/doc/quillon)
install(FILES ${quillon_doc_dir}/Quillon.1.gz DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT "${QUILLON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Internet radio player with recording and alarms")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Quillon finds internet radio stations near you or by keyword, plays and\n\
records them, and wakes you with a station at a set time, also when it is\n\
not running.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/lib)
# What the libraries' links do not show: libmpv is opened when the first station plays, FFmpeg
# runs as a program, Qt loads the SVG and platform plugins, the screens need their fonts and
# Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv2, ffmpeg, libqt6svg6, fonts-material-design-icons-iconfont, fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-color-emoji, qt6-image-formats-plugins, libqt6positioning6-plugins, qt6-wayland, gnome-keyring | kwalletmanager, xdg-utils")
include(CPack)
