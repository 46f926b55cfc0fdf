# The Debian package of Tarnwick, built by CPack from the install rules: scripts/package-deb,
# which configures a build of its own with the program in games/, as Debian keeps games.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <tarnwick@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher for Quake 2 multiplayer games")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick sets up and starts Quake 2 multiplayer games: a plain deathmatch,
a deathmatch with the Eraser bots, and a Catch the Chicken server or client.
It writes the configuration files the game reads at start and starts the
game with the right command line. It finds installations in Wine prefixes,
Steam libraries and game folders, and knows which maps an installation has.

Quake 2 itself is not part of this package.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR} CACHE PATH "Where cpack writes the package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
