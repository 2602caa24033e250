# The Debian package, made by `cpack -G DEB` in a build folder: what
# Install.cmake installs, under /usr, with the libraries it needs found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME previsions)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prévisions météorologiques locales par analogie, bilan et import de relevés")
set(CPACK_PACKAGE_DESCRIPTION "« Prévisions météorologiques automatiques » prévoit le temps du jour pour un
lieu (vent, ciel, températures) par analogie avec les jours du mois en cours,
lus dans douze fichiers texte de relevés quotidiens (la fenêtre previsions).
.
previsions-cli, en ligne de commande, rejoue les actions de la fenêtre ; fait
ces fichiers de mois, un dossier par année, à partir des relevés quotidiens
d'une station (import) ; juge les prévisions du programme, jour après jour,
contre la persistance et la climatologie, avec leurs intervalles à 95 %
(bilan, en tableau, csv, json ou image) ; et prévoit le lendemain par
analogues, parmi les jours de toutes les années d'une archive (prevision).")
set(PREVISIONS_PACKAGE_MAINTAINER "Prévisions developers <previsions@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${PREVISIONS_PACKAGE_MAINTAINER})

# Debian wants a changelog among every package's documents: a native
# package's changelog.gz, made from the version and the release's date
# (Install.cmake), so that the same sources give the same bytes.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${PREVISIONS_RELEASE_EPOCH})
string(TIMESTAMP PREVISIONS_RELEASE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
configure_file(${PREVISIONS_DIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/dist/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/dist/changelog.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/dist/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/dist/changelog
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(previsions_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/dist/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/dist/changelog.gz DESTINATION ${PREVISIONS_DOC_DIR})
# Until the project has an address of its own, the package says why lintian
# may ignore the one at localhost (the override's comment).
if(PREVISIONS_PACKAGE_MAINTAINER MATCHES "<previsions@localhost>$")
    install(FILES ${PREVISIONS_DIST_DIR}/previsions.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME previsions)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# previsions-cli update verifies HTTPS against the system's certificates,
# which no library of the programs names: dpkg-shlibdeps adds libcurl4, not
# them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# Qt's French texts: the window starts without them, in English for Qt's own items.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package holds stripped programs, as Debian's own do.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
