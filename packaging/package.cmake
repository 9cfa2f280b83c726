# The desktop's side of the host: its entry (so that a file manager and
# xdg-open open mail and pages with it), the mail file type for desktops
# that do not know it, and its icon in the hicolor theme.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/mailhost.desktop
	DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/mailhost.xml
	DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/mailhost.svg
	DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same drawing at the sizes a menu, a file manager and a dock ask for
# (rendered from the SVG, for desktops that draw no SVG icons).
foreach(size 16 32 48 128)
	install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/mailhost-${size}.png
		DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME mailhost.png)
endforeach()

# What a Debian package's documents folder holds besides the documents
# (the documents go there too, but in a build folder configured before).
set(KIT_PACKAGE_NAME orvet-htmlview)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
	COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
	COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${CMAKE_BINARY_DIR}/packaging/changelog.gz'"
	DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
	VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
	DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KIT_PACKAGE_NAME})

# cpack -G DEB in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (tests/package_test.sh builds one so): the installed tree as one package.
set(CPACK_PACKAGE_NAME ${KIT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvet")
set(CPACK_PACKAGE_CONTACT "Orvet HTML view developers <htmlview@orvet.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML view add-on of the Orvet mail client, and a mail viewer")
set(CPACK_PACKAGE_DESCRIPTION "The HTML view add-on of the Orvet mail client, built for Linux, with
the kit it runs on (libkit), and mailhost, which shows e-mail messages (.eml
files, maildir and mbox mailboxes) and HTML pages as a mail reader does: the
HTML part as it came, plain text as a page, remote pictures never fetched.
Also the resource, mail text, signature, file type and index tools.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvet.example/htmlview")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dlopen()ed at first use, so the libraries' own scan cannot see them
# (tests/package_test.sh checks each one the kit opens is named here).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
	"libsdl2-2.0-0, libx11-6, libxext6, libharfbuzz0b, libfribidi0, libpng16-16, libjpeg62-turbo, libgif7, libpsl5")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
# The language file is the one file in /etc: a configuration file that an
# upgrade keeps when the administrator changed it; the kit is a shared
# library, which the ldconfig trigger registers.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/Tarnwick/OrvetLanguage.data\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles
	${CMAKE_BINARY_DIR}/packaging/triggers ${CMAKE_SOURCE_DIR}/packaging/postinst
	${CMAKE_SOURCE_DIR}/packaging/postrm)
include(CPack)
