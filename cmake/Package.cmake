# The Debian package, made by `cpack -G DEB` in a build folder: what
# Install.cmake installs, under /usr, with the libraries it needs found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME previsions)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prévisions météorologiques locales par analogie avec les jours du mois")
set(CPACK_PACKAGE_DESCRIPTION "« Prévisions météorologiques automatiques » prévoit le temps du jour pour un
lieu (vent, ciel, températures) par analogie avec les jours du mois en cours,
lus dans douze fichiers texte de relevés quotidiens. previsions-cli rejoue les
actions de la fenêtre en ligne de commande.")
set(PREVISIONS_PACKAGE_MAINTAINER "Prévisions developers <previsions@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${PREVISIONS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's French texts: the window starts without them, in English for Qt's own items.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package holds stripped programs, as Debian's own do.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
