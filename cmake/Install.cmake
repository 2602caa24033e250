# What `cmake --install` puts where, in the usual folders of GNUInstallDirs:
# the two programs, the menu's launcher, the desktop entry, the icon, the
# AppStream metadata, the manual page of previsions-cli, the sample month
# files and the documents. The Debian package (Package.cmake) holds the same.
include(GNUInstallDirs)

set(PREVISIONS_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(PREVISIONS_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/previsions)
set(PREVISIONS_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/previsions/exemples)
set(PREVISIONS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/previsions)

install(TARGETS previsions previsions-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The launcher finds the window and the samples from where it lies, so that
# the installed tree works wherever it is unpacked.
file(RELATIVE_PATH PREVISIONS_WINDOW_FROM_LAUNCHER
    /prefix/${PREVISIONS_LAUNCHER_DIR} /prefix/${CMAKE_INSTALL_BINDIR}/previsions)
file(RELATIVE_PATH PREVISIONS_SAMPLES_FROM_LAUNCHER
    /prefix/${PREVISIONS_LAUNCHER_DIR} /prefix/${PREVISIONS_SAMPLES_DIR})
file(RELATIVE_PATH PREVISIONS_DOC_FROM_LAUNCHER /prefix/${PREVISIONS_LAUNCHER_DIR} /prefix/${PREVISIONS_DOC_DIR})
configure_file(${PREVISIONS_DIST_DIR}/previsions-launcher.in ${PROJECT_BINARY_DIR}/dist/previsions-launcher @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/dist/previsions-launcher DESTINATION ${PREVISIONS_LAUNCHER_DIR})

# A desktop entry's Exec= needs its program's absolute path, known only when
# installing (a package installs under another prefix than the build's).
# Each destination gets its own configured copy, so that two installs of one
# build folder at once (the package's and another) never mix their paths.
# `name`: the entry (dist/NAME.desktop.in); `variable`: the @VARIABLE@ its
# Exec= reads; `dir` and `program`: where the program it starts is installed.
function(previsions_install_desktop_entry name variable dir program)
    install(CODE "
        set(${variable} \"\${CMAKE_INSTALL_PREFIX}/${dir}/${program}\")
        if(IS_ABSOLUTE \"${dir}\")
            set(${variable} \"${dir}/${program}\")
        endif()
        string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        set(entry \"${PROJECT_BINARY_DIR}/dist/install/\${destination}/${name}.desktop\")
        configure_file(\"${PREVISIONS_DIST_DIR}/${name}.desktop.in\" \"\${entry}\" @ONLY)
        set(applications \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        if(IS_ABSOLUTE \"${CMAKE_INSTALL_DATADIR}\")
            set(applications \"${CMAKE_INSTALL_DATADIR}/applications\")
        endif()
        file(INSTALL \"\${entry}\" DESTINATION \"\${applications}\")")
endfunction()
previsions_install_desktop_entry(previsions PREVISIONS_LAUNCHER ${PREVISIONS_LAUNCHER_DIR} previsions-launcher)

# The release's date, which the metadata and the manual page show: fixed
# here rather than the build's day, so that the same sources give the same files.
set(PREVISIONS_RELEASE_EPOCH 1797897600 CACHE STRING "The release's date as seconds since 1970 (UTC)")
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${PREVISIONS_RELEASE_EPOCH})
string(TIMESTAMP PREVISIONS_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
configure_file(${PREVISIONS_DIST_DIR}/previsions.metainfo.xml.in ${PROJECT_BINARY_DIR}/dist/previsions.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dist/previsions.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the drawing itself, and the sizes a desktop looks for, rendered
# from it at build time so that they never drift from the drawing.
install(FILES ${PREVISIONS_DIST_DIR}/previsions.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(PREVISIONS_RSVG_CONVERT rsvg-convert)
if(PREVISIONS_RSVG_CONVERT)
    set(icons)
    foreach(size IN ITEMS 16 24 32 48 64 128 256)
        set(icon ${PROJECT_BINARY_DIR}/dist/icons/${size}x${size}/previsions.png)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist/icons/${size}x${size}
            COMMAND ${PREVISIONS_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${PREVISIONS_DIST_DIR}/previsions.svg
            DEPENDS ${PREVISIONS_DIST_DIR}/previsions.svg
            COMMENT "Rendering the ${size}x${size} icon"
            VERBATIM)
        list(APPEND icons ${icon})
        install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(previsions_icons ALL DEPENDS ${icons})
else()
    message(STATUS "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
endif()

# The manual page of previsions-cli, made from its --help and --version by
# help2man, so that it says what the program of this build says. Its
# headings are French: help2man's own French, through a French locale that
# the build compiles for itself (LOCPATH), since the machine may have none.
find_program(PREVISIONS_HELP2MAN help2man)
find_program(PREVISIONS_LOCALEDEF localedef)
if(PREVISIONS_HELP2MAN AND PREVISIONS_LOCALEDEF)
    set(manpage ${PROJECT_BINARY_DIR}/dist/previsions-cli.1.gz)
    add_custom_command(OUTPUT ${manpage}
        COMMAND ${CMAKE_COMMAND}
            -DHELP2MAN=${PREVISIONS_HELP2MAN} -DLOCALEDEF=${PREVISIONS_LOCALEDEF}
            -DPROGRAM=$<TARGET_FILE:previsions-cli> -DINCLUDE=${PREVISIONS_DIST_DIR}/previsions-cli.h2m
            -DEPOCH=${PREVISIONS_RELEASE_EPOCH} -DLOCALES=${PROJECT_BINARY_DIR}/dist/locale -DOUTPUT=${manpage}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        DEPENDS previsions-cli ${PREVISIONS_DIST_DIR}/previsions-cli.h2m ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        COMMENT "Writing the manual page of previsions-cli"
        VERBATIM)
    add_custom_target(previsions_manpage ALL DEPENDS ${manpage})
    install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or localedef not found (package help2man): no manual page for previsions-cli")
endif()

# The window's manual page is written by hand: it has no --help to make it from.
configure_file(${PREVISIONS_DIST_DIR}/previsions.1.in ${PROJECT_BINARY_DIR}/dist/previsions.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/dist/previsions.1.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/dist/previsions.1
    DEPENDS ${PROJECT_BINARY_DIR}/dist/previsions.1
    COMMENT "Compressing the manual page of previsions"
    VERBATIM)
add_custom_target(previsions_window_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/dist/previsions.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/dist/previsions.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB PREVISIONS_SAMPLE_FILES ${PROJECT_SOURCE_DIR}/samples/*.dbf)
install(FILES ${PREVISIONS_SAMPLE_FILES} DESTINATION ${PREVISIONS_SAMPLES_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PREVISIONS_DIST_DIR}/copyright DESTINATION ${PREVISIONS_DOC_DIR})

# The archive window, its menu entry and its manual page. Its entry starts
# the program itself: it finds its archive without a working folder.
install(TARGETS previsions-archive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
previsions_install_desktop_entry(previsions-archive PREVISIONS_ARCHIVE ${CMAKE_INSTALL_BINDIR} previsions-archive)
configure_file(${PREVISIONS_DIST_DIR}/previsions-archive.1.in ${PROJECT_BINARY_DIR}/dist/previsions-archive.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/dist/previsions-archive.1.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/dist/previsions-archive.1
    DEPENDS ${PROJECT_BINARY_DIR}/dist/previsions-archive.1
    COMMENT "Compressing the manual page of previsions-archive"
    VERBATIM)
add_custom_target(previsions_archive_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/dist/previsions-archive.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/dist/previsions-archive.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
