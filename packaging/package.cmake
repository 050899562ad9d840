# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it
# (scripts/package.sh). The programs find each other and the guide relative to their own
# folder, so the prefix may be anything.

include(GNUInstallDirs)

set(PELVAR_MAINTAINER "Pelvar maintainers <maintainers@users.noreply.c-seed-abd4688b.example>"
    CACHE STRING "Maintainer named in the Debian package")
set(PELVAR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pelvar)
set(PELVAR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The engine starts the workbook reader from the folder of the program that needs it.
install(TARGETS pelvar pelvar-read-book RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pelvar-batch)
  install(TARGETS pelvar-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# F1 looks for the guide at <program folder>/../share/doc/pelvar/user-guide.md.
install(FILES docs/user-guide.md DESTINATION ${PELVAR_DOC_DIR})
install(DIRECTORY docs/images DESTINATION ${PELVAR_DOC_DIR})
install(FILES packaging/copyright DESTINATION ${PELVAR_DOC_DIR})

# No MimeType in the entry: the program opens no file it is handed, so the desktop offers
# it for nothing.
install(FILES packaging/pelvar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/pelvar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(PELVAR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PELVAR_ICON_FILES)
foreach(size IN LISTS PELVAR_ICON_SIZES)
  list(APPEND PELVAR_ICON_FILES ${PELVAR_PACKAGING_OUT}/icons/${size}x${size}/apps/pelvar.png)
endforeach()
add_custom_command(
  OUTPUT ${PELVAR_ICON_FILES}
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/make_icons.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/packaging/pelvar.svg ${PELVAR_PACKAGING_OUT}/icons
  DEPENDS packaging/pelvar.svg packaging/make_icons.sh
  COMMENT "Rendering the icon")

# Debian wants both compressed, and without a time stamp inside.
file(STRINGS packaging/changelog PELVAR_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT PELVAR_CHANGELOG_TOP MATCHES "^pelvar \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not version ${PROJECT_VERSION}")
endif()
# Each program's manual page in English (lintian wants one) and in the staff's Russian.
set(PELVAR_MANUAL_PROGRAMS pelvar pelvar-batch pelvar-read-book)
set(PELVAR_MAN_PAGES)
file(MAKE_DIRECTORY ${PELVAR_PACKAGING_OUT}/ru)
foreach(program IN LISTS PELVAR_MANUAL_PROGRAMS)
  list(APPEND PELVAR_MAN_PAGES packaging/man/${program}.1 packaging/man/ru/${program}.1)
endforeach()
set(PELVAR_GZIPPED)
foreach(source IN ITEMS packaging/changelog ${PELVAR_MAN_PAGES})
  string(REGEX REPLACE "^packaging/(man/)?" "" name ${source})
  set(gzipped ${PELVAR_PACKAGING_OUT}/${name}.gz)
  add_custom_command(
    OUTPUT ${gzipped}
    COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${gzipped}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND PELVAR_GZIPPED ${gzipped})
endforeach()

add_custom_target(pelvar_packaging_files ALL DEPENDS ${PELVAR_ICON_FILES} ${PELVAR_GZIPPED})

foreach(size IN LISTS PELVAR_ICON_SIZES)
  install(FILES ${PELVAR_PACKAGING_OUT}/icons/${size}x${size}/apps/pelvar.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PELVAR_PACKAGING_OUT}/changelog.gz DESTINATION ${PELVAR_DOC_DIR})
foreach(program IN LISTS PELVAR_MANUAL_PROGRAMS)
  install(FILES ${PELVAR_PACKAGING_OUT}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PELVAR_PACKAGING_OUT}/ru/${program}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELVAR_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELVAR_MAINTAINER})
# The libraries come from dpkg-shlibdeps; Qt's Russian texts are loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "table of PCM line fault counters for exchange maintenance staff
Pelvar turns a digital telephone exchange's report of PCM line fault
counters, joined with the cross-connection journal (.xls, .xlsx or .ods)
that names each line's direction, into a formatted two-sheet .xlsx table,
compares two reports, and writes the exchange command file that produces
such a report. Its user interface is in Russian.
.
pelvar is the desktop program; pelvar-batch does the same from the
command line.")
include(CPack)
