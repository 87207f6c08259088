# The installed layout, as the Debian package has it: the program, its Qt module, the user
# guide and the data marker together in lib/tandrix (the marker makes the data folder per
# user), bin/tandrix a link to the program, and the desktop's files under share/.
include(GNUInstallDirs)
set(_lib_dir lib/tandrix)
set(_share ${CMAKE_INSTALL_DATAROOTDIR})
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS tandrix tandrix_qt_backend
        RUNTIME DESTINATION ${_lib_dir}
        LIBRARY DESTINATION ${_lib_dir})
# The texts that name the version are made from project(VERSION) here, into the build
# folder's packaging/; the user guide beside the program (src/CMakeLists.txt) is the one shipped.
set(_generated ${CMAKE_BINARY_DIR}/packaging)
foreach(_text tandrix.1 tandrix-cli.1 org.tandrix.Tandrix.metainfo.xml)
  configure_file(${_packaging}/${_text}.in ${_generated}/${_text} @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/src/ReadMe.htm ${_packaging}/DefSet.txt DESTINATION ${_lib_dir})

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
# A relative link, so that the tree can be unpacked anywhere and still work.
file(CREATE_LINK ../${_lib_dir}/tandrix ${CMAKE_BINARY_DIR}/packaging/tandrix SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tandrix DESTINATION ${CMAKE_INSTALL_BINDIR})

# The command-line program needs nothing beside it, so it goes straight into bin/; its bash
# completion goes where bash-completion loads it on demand.
install(TARGETS tandrix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_packaging}/tandrix-cli.bash DESTINATION ${_share}/bash-completion/completions
        RENAME tandrix-cli)

# One name serves the desktop entry, the MIME package, the program's icon and the AppStream
# component, and the program writes its per-user entry under the same one
# (platform/desktop_integration.cpp).
set(_id org.tandrix.Tandrix)
install(FILES ${_packaging}/${_id}.desktop DESTINATION ${_share}/applications)
install(FILES ${_packaging}/${_id}.xml DESTINATION ${_share}/mime/packages)
install(FILES ${_generated}/${_id}.metainfo.xml DESTINATION ${_share}/metainfo)

# Icon 500 is the program's, 502 the container type's; the names are the ones the desktop
# entry and the MIME type ask for.
foreach(_icon "500;apps;${_id}" "502;mimetypes;application-x-tandrix")
  list(GET _icon 0 _number)
  list(GET _icon 1 _context)
  list(GET _icon 2 _name)
  set(_theme ${_share}/icons/hicolor)
  install(FILES ${_packaging}/icons/${_number}.svg DESTINATION ${_theme}/scalable/${_context}
          RENAME ${_name}.svg)
  install(FILES ${_packaging}/icons/${_number}.png DESTINATION ${_theme}/256x256/${_context}
          RENAME ${_name}.png)
  install(FILES ${_packaging}/icons/${_number}-48.png DESTINATION ${_theme}/48x48/${_context}
          RENAME ${_name}.png)
endforeach()

# Debian wants the manual page, the changelog and the copyright file compressed or placed
# as its policy says; gzip -n keeps the package reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(_pair "${_generated}/tandrix.1;tandrix.1.gz" "${_generated}/tandrix-cli.1;tandrix-cli.1.gz"
              "${_packaging}/debian/changelog;changelog.Debian.gz")
  list(GET _pair 0 _source)
  list(GET _pair 1 _target)
  add_custom_command(OUTPUT ${_generated}/${_target}
                     COMMAND ${GZIP_PROGRAM} -9nc ${_source} > ${_generated}/${_target}
                     DEPENDS ${_source} VERBATIM)
  list(APPEND _compressed ${_generated}/${_target})
endforeach()
add_custom_target(tandrix_package_docs ALL DEPENDS ${_compressed})
install(FILES ${_generated}/tandrix.1.gz ${_generated}/tandrix-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_generated}/changelog.Debian.gz ${_packaging}/debian/copyright
        DESTINATION ${_share}/doc/tandrix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tandrix maintainers <maintainers@users.noreply.c-seed-6152dc6b.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypts and decrypts files by exclusive-or with a key")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tandrix combines a file by exclusive-or with a key file, a key from a key ring\n\
on a USB stick or disc, or a text string, and writes it either raw or as a\n\
container file (.tdx) that gives the file back with its name and times. It has\n\
a random key generator, a key analyser, a key store and a windowless batch run,\n\
and tandrix-cli, which runs every one of these tools as a command.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program starts or relies on at run time besides the libraries it links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, shared-mime-info, desktop-file-utils, fonts-liberation")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
