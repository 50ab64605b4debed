# The installation (cmake --install) and the Debian package (cpack -G DEB).
#
#   bin/                                 vexa-utility, vexa-cli, vexa-sim
#   share/vexa-utility/files/            the shipped data set (read only; each
#                                        user's copy lives in ~/.config/vexa-utility)
#   share/vexa-utility/icons/, sim/      the window icon, the emulator's sample profiles
#   lib/vexa-utility/PrtDll/             the optional libraries with their data files
#   lib/udev/rules.d/                    70-vexa-utility.rules (USB access at the seat)
#   share/applications/, metainfo/,      the desktop entry, AppStream data, the icon
#   icons/hicolor/
#   share/man/man1/                      vexa-utility.1, vexa-cli.1, vexa-sim.1 (gzip)
#   share/bash-completion/completions/,  completion for vexa-cli
#   share/zsh/vendor-completions/
#
# The programs find their files from where they lie (app/folders.h), so the
# folder names below are fixed: bin, share/vexa-utility, lib/vexa-utility.

set(VEXA_APP_ID com.vexa.LabelUtility)
set(_share share/vexa-utility)

# ---- programs, data, optional libraries ----
foreach(_program vexa-utility vexa-cli vexa-sim)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION bin)
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/files/ DESTINATION ${_share}/files
        PATTERN PrinterList.txt EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/icon.ico DESTINATION ${_share}/icons)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/sim/ DESTINATION ${_share}/sim)
if(TARGET vexa_prtcommands)
  install(TARGETS vexa_prtcommands LIBRARY DESTINATION lib/vexa-utility/PrtDll)
  install(FILES ${PROJECT_SOURCE_DIR}/plugins/prtcommands/PrtCommands.ini
          DESTINATION lib/vexa-utility/PrtDll)
endif()
if(TARGET vexa_prtlang)
  install(TARGETS vexa_prtlang LIBRARY DESTINATION lib/vexa-utility/PrtDll)
  install(FILES ${PROJECT_SOURCE_DIR}/data/prtdll/PrtLangTexts.ini
          DESTINATION lib/vexa-utility/PrtDll)
endif()

# ---- the system: USB access, desktop entry, icons, AppStream ----
# Below the prefix, so that "--prefix DIR" never writes outside DIR; udev reads
# /usr/lib/udev/rules.d, so install with the prefix /usr (the package does) or
# copy the rule there.
set(VEXA_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Where the udev rule is installed (relative: below the prefix)")
install(FILES ${PROJECT_SOURCE_DIR}/data/udev/70-vexa-utility.rules
        DESTINATION ${VEXA_UDEV_RULES_DIR})
if(TARGET vexa-utility)
  install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${VEXA_APP_ID}.desktop
          DESTINATION share/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${VEXA_APP_ID}.metainfo.xml
          DESTINATION share/metainfo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor DESTINATION share/icons)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION share/doc/vexa-utility)
# The Debian changelog, compressed without a time stamp.
set(_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/data/debian/changelog' > '${_changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the Debian changelog" VERBATIM)
add_custom_target(vexa_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION share/doc/vexa-utility)

# ---- manual pages and completion, made from the programs' help ----
if(VEXA_BUILD_DOCS)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_FOUND)
    message(WARNING "python3 not found: no manual pages or shell completion")
  else()
    set(_docs ${CMAKE_BINARY_DIR}/docs)
    set(_tool ${PROJECT_SOURCE_DIR}/tools/make_program_docs.py)
    string(TIMESTAMP _date "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH
    # A sanitizer build's programs must not fail on their own leaks here.
    set(_run ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
             ${Python3_EXECUTABLE} ${_tool})
    set(_outputs)
    foreach(_program vexa-utility vexa-cli vexa-sim)
      if(NOT TARGET ${_program})
        continue()
      endif()
      add_custom_command(OUTPUT ${_docs}/${_program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}
        COMMAND ${_run} man $<TARGET_FILE:${_program}> ${_docs}/${_program}.1.gz
                --version ${PROJECT_VERSION} --date ${_date}
        DEPENDS ${_program} ${_tool}
        COMMENT "Manual page of ${_program}")
      list(APPEND _outputs ${_docs}/${_program}.1.gz)
      install(FILES ${_docs}/${_program}.1.gz DESTINATION share/man/man1)
    endforeach()
    add_custom_command(OUTPUT ${_docs}/vexa-cli.bash ${_docs}/_vexa-cli
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}
      COMMAND ${_run} bash $<TARGET_FILE:vexa-cli> ${_docs}/vexa-cli.bash
      COMMAND ${_run} zsh $<TARGET_FILE:vexa-cli> ${_docs}/_vexa-cli
      DEPENDS vexa-cli ${_tool}
      COMMENT "Shell completion of vexa-cli")
    list(APPEND _outputs ${_docs}/vexa-cli.bash ${_docs}/_vexa-cli)
    add_custom_target(vexa_docs ALL DEPENDS ${_outputs})
    install(FILES ${_docs}/vexa-cli.bash DESTINATION share/bash-completion/completions
            RENAME vexa-cli)
    install(FILES ${_docs}/_vexa-cli DESTINATION share/zsh/vendor-completions)
  endif()
endif()

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa-utility)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vexa")
set(CPACK_PACKAGE_CONTACT "Vexa printer support <support@vexa.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up and look after Vexa thermal label printers")
# The synopsis is the summary above; CPack indents these lines and turns the
# empty one into the " ." paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vexa Label Utility keeps a list of Vexa label printers on USB, serial,
parallel and network ports and looks after the selected one: identity and
status, maintenance actions, test texts, settings, downloads, raw commands
and RFID options.

The package holds the desktop program (vexa-utility), the command line for
scripts and support work (vexa-cli), an emulated printer for training and
tests (vexa-sim) and a udev rule that lets the user at the seat reach Vexa
USB printers without root.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link; libusb and libserialport are opened when a
# USB or serial port is first used, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libusb-1.0-0, libserialport0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, systemd | elogind")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
