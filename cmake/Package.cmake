# The Debian package of an installed Velmo (scripts/package): what `cmake --install`
# installs, under /usr, with the shared libraries' packages found by dpkg-shlibdeps and
# the run-time pieces no library names (QML modules, the Qt platform plugin, the font, the
# speech program) listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmo")
set(CPACK_PACKAGE_CONTACT "Velmo developers <dev@velmo.ai>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "meeting assistant that answers questions from your documents")
set(CPACK_PACKAGE_DESCRIPTION "Velmo listens to a meeting, writes down what is said and, when
someone asks a question, finds the answer in the team's documents and
code and shows it with its sources in a small window at the top of the
screen. Meetings are kept as notes. Its interface is in Korean.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmo.ai)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qtqml, qml6-module-qt5compat-graphicaleffects, qml6-module-qtmultimedia, qml6-module-qt-labs-qmlmodels, qml6-module-qt-labs-folderlistmodel, qt6-qpa-plugins, qt6-translations-l10n, libqt6svg6, fonts-noto-cjk, espeak-ng")
# libproxy follows GNOME's and KDE's proxy settings only through its plug-ins, and runs a PAC
# file (or WPAD's) only through one of its PAC runners; without them such settings name a proxy
# Velmo cannot use, and the requests it would carry fail.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring, libsecret-tools, xdg-utils, libproxy1-plugin-gsettings, libproxy1-plugin-kconfig, libproxy1-plugin-webkit")
# Without a registered GitHub app, GitHub is reached through the terminal's gh login.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gh")
include(CPack)
