# cmake --install: the game, the tool, the demo quest (without settings),
# a launcher and desktop entry for it, and the documentation.
include(GNUInstallDirs)

install(TARGETS engine engine-tool engine-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The launcher finds the quest from where it lies itself, so it works under
# any --prefix given at install time, not only the one of configure time.
file(RELATIVE_PATH ENGINE_DEMO_FROM_BIN
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_DATADIR}/engine/demo-quest)
configure_file(${CMAKE_SOURCE_DIR}/data/engine-demo.in ${CMAKE_BINARY_DIR}/engine-demo @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/engine-demo DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${CMAKE_BINARY_DIR}/demo-quest/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/engine/demo-quest
        PATTERN Engine.ini EXCLUDE)

# The icon: the hero's portrait, enlarged with the engine's own filter.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/engine-demo.png
  COMMAND engine-tool scale --filter eagle --depth 32
          ${CMAKE_BINARY_DIR}/demo-quest/Playersets/KestorPortrait.bmp
          ${CMAKE_BINARY_DIR}/engine-demo.png
  DEPENDS engine-tool demo-quest
  VERBATIM)
add_custom_target(engine-icon ALL DEPENDS ${CMAKE_BINARY_DIR}/engine-demo.png)
install(FILES ${CMAKE_BINARY_DIR}/engine-demo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
# The desktop entry names the launcher by the path it is installed at: a
# prefix such as ~/.local has its bin folder on no menu's PATH.
install(CODE "
  set(bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(bin \"${CMAKE_INSTALL_BINDIR}\")
  endif()
  set(ENGINE_DEMO_LAUNCHER \"\${bin}/engine-demo\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/engine-demo.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/engine-demo.desktop\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/engine-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
