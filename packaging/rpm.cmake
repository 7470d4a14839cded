# The RPM package for the RPM-based school distributions (`cpack -G RPM`): the same programs,
# menu entries, icons, manual pages, software-centre metadata and example as the .deb, with the
# licence and changelog where RPM keeps them, and a debuginfo package beside it.
# Included from the top CMakeLists.txt after the package's name, summary and description are set.

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_URL "${GEOTEST_HOMEPAGE}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Not relocatable: menus, manual and software centre look for the entries, pages and metadata
# under /usr, and distributions accept no relocatable packages.
set(CPACK_PACKAGE_RELOCATABLE OFF)

# What the programs link is required by rpmbuild's own dependency generator as capabilities of
# the libraries (libQt6Widgets.so.6()(64bit), libjpeg.so.62()(64bit), ...). Every RPM
# distribution's library packages provide those under these spellings whatever the packages are
# called; Fedora and openSUSE ship the X platform plugin in the package of libQt6Gui.
# The fonts are required the same way: rpm's font generator gives every font package a
# font(<family>) capability made from the family's name, so font(ptsans) is met by
# paratype-pt-sans-fonts, pt-sans-fonts or whatever a distribution calls its package. Only the
# Russian texts of the toolkit and its Wayland platform, which nothing links, have no such
# capability; for them the two spellings of the package names in use are given as alternatives.
set(geotest_rpm_requires
    "font(ptsans)" "font(ptserif)" "font(z003)" "font(urwbookman)" "font(d050000l)"
    "(qt6-qttranslations or qt6-translations)"
    "(qt6-qtwayland or qt6-wayland)")
list(JOIN geotest_rpm_requires ", " CPACK_RPM_PACKAGE_REQUIRES)

# Folders the filesystem, man and icon-theme packages own; the package owns only its own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps
    /usr/share/licenses /usr/share/man /usr/share/man/man1 /usr/share/man/ru /usr/share/man/ru/man1
    /usr/share/metainfo)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/geotest/LICENSE")
# The changelog tells the same entries as the Debian one, from which it is written.
include(${CMAKE_CURRENT_LIST_DIR}/rpm-changelog.cmake)
geotest_rpm_changelog(${PROJECT_BINARY_DIR}/packaging/changelog.filled
                      ${PROJECT_BINARY_DIR}/packaging/rpm-changelog ${CPACK_RPM_PACKAGE_RELEASE})
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/packaging/rpm-changelog)

# Shipped stripped, the debug information in geotest-debuginfo; rpmbuild strips while it splits,
# as for the .deb. CPack declares that package only when it finds the sources by the absolute
# paths in the debug information, to ship them too; ours are relative (the hardening flags map
# the source folder to "."), so the package is declared with rpm's own macro, which ships the
# symbols alone, as the Debian one does. CPack's own switch stays off so that it does not
# declare a second one.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${GEOTEST_PACKAGE_CONTACT}\n%debug_package")
