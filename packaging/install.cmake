# The installed layout, as the Debian package (packaging/debian/, scripts/build-deb.sh) has
# it: the program, its Qt module, the user guide and the data marker together in lib/tandrix
# (the marker makes the data folder per user), bin/tandrix a link to the program, and the
# desktop's files under share/.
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

# The manual pages as the build makes them; the package's build (packaging/debian/rules)
# compresses them, and installs the changelog and the copyright file, as Debian's policy says.
install(FILES ${_generated}/tandrix.1 ${_generated}/tandrix-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
