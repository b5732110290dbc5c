# Installation into the GNU folders and the Debian package (cpack -G DEB): the program, its manual page, and
# with the windows its desktop entry and icons. The tools, benchmarks and tests serve development only and
# are never installed.
include(GNUInstallDirs)

set(TAVO_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
set(TAVO_PACKAGE_MAINTAINER "Tavo developers <tavo@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
# The changelog's date: SOURCE_DATE_EPOCH for a reproducible build, else the last commit's, so that
# configuring again does not change the package; the clock only outside a Git checkout.
set(TAVO_PACKAGE_DATE "")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE TAVO_PACKAGE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(NOT TAVO_PACKAGE_DATE)
    string(TIMESTAMP TAVO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

install(TARGETS tavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages and changelogs compressed, and without a time stamp (-n) so that two builds of
# the same sources give the same package.
find_program(TAVO_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tavo.1.in ${TAVO_PACKAGING_DIR}/tavo.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TAVO_PACKAGING_DIR}/changelog @ONLY)
set(TAVO_PACKAGING_OUTPUTS ${TAVO_PACKAGING_DIR}/tavo.1.gz ${TAVO_PACKAGING_DIR}/changelog.gz)
foreach(file tavo.1 changelog)
    add_custom_command(OUTPUT ${TAVO_PACKAGING_DIR}/${file}.gz
        COMMAND ${TAVO_GZIP} -9nkf ${TAVO_PACKAGING_DIR}/${file}
        DEPENDS ${TAVO_PACKAGING_DIR}/${file}
        VERBATIM)
endforeach()
install(FILES ${TAVO_PACKAGING_DIR}/tavo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TAVO_PACKAGING_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavo)

if(TAVO_BUILD_GUI)
    # The icons are rendered from the same drawing as the windows' icon, so the two cannot drift apart.
    set(TAVO_ICON_SIZES 16 32 48 64 128 256)
    add_executable(tavo-icon-render
        ${PROJECT_SOURCE_DIR}/packaging/TavoIconRender.cpp
        ${PROJECT_SOURCE_DIR}/src/ui/UTavoIcon.h ${PROJECT_SOURCE_DIR}/src/ui/UTavoIcon.cpp)
    target_include_directories(tavo-icon-render PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tavo-icon-render PRIVATE tavo_options Qt6::Gui)
    set_target_properties(tavo-icon-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAVO_PACKAGING_DIR} AUTOMOC OFF)
    set(icons)
    foreach(size ${TAVO_ICON_SIZES})
        list(APPEND icons ${TAVO_PACKAGING_DIR}/icons/${size}x${size}/apps/tavo.png)
        install(FILES ${TAVO_PACKAGING_DIR}/icons/${size}x${size}/apps/tavo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    # Off-screen, since a build has no display; Qt's font set-up holds memory to the end, which is no leak
    # to report in a sanitizer build.
    add_custom_command(OUTPUT ${icons}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:tavo-icon-render> ${TAVO_PACKAGING_DIR}/icons ${TAVO_ICON_SIZES}
        DEPENDS tavo-icon-render
        VERBATIM)
    list(APPEND TAVO_PACKAGING_OUTPUTS ${icons})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/tavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
add_custom_target(tavo_packaging_files ALL DEPENDS ${TAVO_PACKAGING_OUTPUTS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VENDOR "The Tavo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XMLTV programme guide importer for DVBViewer")
# Debian shows the description in 80 columns: keep its lines shorter.
set(CPACK_PACKAGE_DESCRIPTION
    "Tavo brings XMLTV programme guides (EPG) into DVBViewer or the
DVBViewer Media Server. It runs grabber programs or downloads XMLTV
files (also gzip- or xz-compressed), pairs the XMLTV channels with DVBViewer
channels, composes each programme's title, sub-title and description
from format and language files, and delivers the programmes in chunks.

It has a set-up window, and silent modes for cron and systemd timers
that can end with standby or hibernation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The dependencies are read from the libraries the program links (dpkg-shlibdeps), never kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
