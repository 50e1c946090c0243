# cmake --install: the game, the tool, the demo quest (the playable one,
# without settings),
# a launcher and desktop entry for it, and the documentation.
include(GNUInstallDirs)

install(TARGETS engine engine-tool engine-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The launcher finds the quest from where it lies itself, so it works under
# any --prefix given at install time, not only the one of configure time.
file(RELATIVE_PATH ENGINE_DEMO_FROM_BIN
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_DATADIR}/engine/demo-quest)
configure_file(${CMAKE_SOURCE_DIR}/data/engine-demo.in ${CMAKE_BINARY_DIR}/engine-demo @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/engine-demo DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${CMAKE_BINARY_DIR}/demo-game/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/engine/demo-quest
        PATTERN Engine.ini EXCLUDE)

# The default art engine-tool new starts a quest from: the fixed pictures
# and one set of each kind, taken from the demo.
foreach(f Playersets/KestorPortrait.bmp Playersets/KestorSword.bmp Graphic/PortraitRect.bmp
          Graphic/Shadow.bmp Graphic/Skeleton.bmp Graphic/hand.bmp Graphic/EnergyBar.bmp
          Graphic/SelectionRect.bmp Graphic/Objects.bmp Graphic/Fonts/Brightfen.bmp
          Graphic/Fonts/SmallFont.bmp Graphic/Fonts/RedSmallFont.bmp Dialogsets/Default.bmp
          Magicsets/GemAttack.bmp Tilesets/Village.bmp Charsets/Villagers.bmp
          Monstersets/Field.bmp Musics/Village.mid)
  get_filename_component(sub ${f} DIRECTORY)
  install(FILES ${CMAKE_BINARY_DIR}/demo-quest/${f} DESTINATION ${CMAKE_INSTALL_DATADIR}/engine/art/${sub})
endforeach()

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

# Manual pages from each command's --help.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(summary_engine "play the quest in the current folder")
  set(summary_engine-tool "the game maker's tool")
  set(summary_engine-play "play, install and remove quests")
  foreach(cmd engine engine-tool engine-play)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/man/${cmd}.1
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name "${summary_${cmd}}"
              --output ${CMAKE_BINARY_DIR}/man/${cmd}.1 $<TARGET_FILE:${cmd}>
      DEPENDS ${cmd}
      VERBATIM)
    list(APPEND ENGINE_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${cmd}.1)
  endforeach()
  add_custom_target(engine-man ALL DEPENDS ${ENGINE_MAN_PAGES})
  install(FILES ${ENGINE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# cpack -G DEB: engine_<version>_amd64.deb, its dependencies found by
# dpkg-shlibdeps from what the programs link.
set(CPACK_PACKAGE_NAME engine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Engine maintainers <engine@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data-driven engine for top-down 2D action role-playing games")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The game, engine-tool (the game maker's tool), engine-play (plays and installs quests)\n the default art, and a demo quest with its desktop entry.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The desktop entry is written at install time with the prefix it names:
# /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
