# Debian packages (scripts/package): brevanto-remote-cliente and brevanto-remote-suporte (one
# edition each, with its menu entry and icon) and brevanto-signal (the server, its service and its
# documentation). Built with CPack's DEB generator; run-time dependencies come from what the
# binaries really link (dpkg-shlibdeps).
set(PKG_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PKG_OUT ${PROJECT_BINARY_DIR}/packaging)
set(PKG_VERSION ${PROJECT_VERSION})

# Debian wants changelogs and manual pages compressed to the maximum and without a time stamp.
function(debian_gzip in out)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9n -c ${in} > ${out} DEPENDS ${in} VERBATIM)
endfunction()
configure_file(${PKG_DIR}/changelog ${PKG_OUT}/changelog.Debian @ONLY)
debian_gzip(${PKG_OUT}/changelog.Debian ${PKG_OUT}/changelog.Debian.gz)
set(PKG_FILES ${PKG_OUT}/changelog.Debian.gz)
foreach(cmd BrevantoRemote-Cliente BrevantoRemote-Suporte brevanto-signal)
  debian_gzip(${PKG_DIR}/man/${cmd}.1 ${PKG_OUT}/${cmd}.1.gz)
  list(APPEND PKG_FILES ${PKG_OUT}/${cmd}.1.gz)
endforeach()
add_custom_target(package-files ALL DEPENDS ${PKG_FILES})

# The copyright, changelog and manual page every package carries.
function(package_docs component package command)
  install(FILES ${PKG_DIR}/copyright ${PKG_OUT}/changelog.Debian.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
  install(FILES ${PKG_OUT}/${command}.1.gz DESTINATION share/man/man1 COMPONENT ${component})
  set(PACKAGE ${package})
  configure_file(${PKG_DIR}/lintian-overrides.in ${PKG_OUT}/${package}.lintian @ONLY)
  install(FILES ${PKG_OUT}/${package}.lintian DESTINATION share/lintian/overrides RENAME ${package}
    COMPONENT ${component})
endfunction()

foreach(ed Cliente Suporte)
  string(TOLOWER ${ed} lower)
  set(package brevanto-remote-${lower})
  install(TARGETS BrevantoRemote-${ed} RUNTIME DESTINATION bin COMPONENT ${lower})
  set(EDITION_TITLE ${ed})
  set(EXE BrevantoRemote-${ed})
  set(PACKAGE ${package})
  if(lower STREQUAL "cliente")
    set(COMMENT "Deixe um técnico ver e usar este computador, com a sua permissão")
  else()
    set(COMMENT "Veja e use outro computador para dar suporte")
  endif()
  configure_file(${PKG_DIR}/brevanto-remote.desktop.in ${PKG_OUT}/${package}.desktop @ONLY)
  install(FILES ${PKG_OUT}/${package}.desktop DESTINATION share/applications COMPONENT ${lower})
  install(FILES ${PROJECT_SOURCE_DIR}/ui/icon.png DESTINATION share/icons/hicolor/256x256/apps
    RENAME ${package}.png COMPONENT ${lower})
  package_docs(${lower} ${package} BrevantoRemote-${ed})
  # polkit's action for the elevated restart, so that pkexec runs the packaged program by its path.
  set(EXE_PATH /usr/bin/BrevantoRemote-${ed})
  set(POLKIT_ACTION com.brevanto.remote.${lower}.elevate)
  configure_file(${PKG_DIR}/brevanto-remote.policy.in ${PKG_OUT}/${POLKIT_ACTION}.policy @ONLY)
  install(FILES ${PKG_OUT}/${POLKIT_ACTION}.policy DESTINATION share/polkit-1/actions
    COMPONENT ${lower})
endforeach()

install(TARGETS brevanto-signal RUNTIME DESTINATION bin COMPONENT signal)
install(FILES ${PKG_DIR}/brevanto-signal.service DESTINATION /lib/systemd/system COMPONENT signal)
install(FILES ${PKG_DIR}/brevanto-signal.default DESTINATION /etc/default RENAME brevanto-signal
  COMPONENT signal)
install(FILES ${PROJECT_SOURCE_DIR}/server/README.md DESTINATION share/doc/brevanto-signal
  COMPONENT signal)
package_docs(signal brevanto-signal brevanto-signal)
file(WRITE ${PKG_OUT}/signal/conffiles "/etc/default/brevanto-signal\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PKG_VERSION})
set(CPACK_PACKAGE_CONTACT "Acesso Remoto maintainers <maintainers@users.noreply.c-seed-ed67cb07.example>")
set(CPACK_PACKAGE_DIRECTORY ${PKG_OUT})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cliente suporte signal)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brevanto.example/acesso-remoto")

set(CPACK_DEBIAN_CLIENTE_PACKAGE_NAME brevanto-remote-cliente)
set(CPACK_COMPONENT_CLIENTE_DESCRIPTION "remote support: the edition for the person being helped
Acesso Remoto lets a technician see and use this computer from a browser,
once the person at it accepts. This edition can only be controlled; the
technician uses brevanto-remote-suporte. Its interface is a local web page
in Brazilian Portuguese.")
# What the program runs besides its libraries: yad asks the local user when no page answers an
# access request (without it every such request would be refused unseen), pkexec makes the
# elevated restart, xdg-open opens folders and is the window's last resort; a Chromium-family
# browser gives the window its own frame. On GNOME Wayland the screen comes through the PipeWire
# service of the desktop (libpipewire itself is a linked library, found by dpkg-shlibdeps): GNOME
# on Debian runs it, other X11 desktops do not need it.
foreach(edition CLIENTE SUPORTE)
  set(CPACK_DEBIAN_${edition}_PACKAGE_DEPENDS "yad, pkexec, xdg-utils")
  set(CPACK_DEBIAN_${edition}_PACKAGE_RECOMMENDS
    "chromium | google-chrome-stable | microsoft-edge-stable, pipewire")
endforeach()
set(CPACK_DEBIAN_SUPORTE_PACKAGE_NAME brevanto-remote-suporte)
set(CPACK_COMPONENT_SUPORTE_DESCRIPTION "remote support: the technician's edition
Acesso Remoto lets a technician type a computer's nine-digit ID and, once
the person at it accepts, see its screen, move its pointer, type, paste
text and move files both ways over a direct WebRTC connection. This
edition can also be controlled, and it remembers devices.")
set(CPACK_DEBIAN_SIGNAL_PACKAGE_NAME brevanto-signal)
set(CPACK_COMPONENT_SIGNAL_DESCRIPTION "signalling server of Acesso Remoto
The server through which Acesso Remoto installations register their
nine-digit identity, find each other and relay their connection set-up.
Accounts are kept in SQLite, their secrets only as hashes. Ships a
hardened systemd service, not enabled by default.")
set(CPACK_DEBIAN_SIGNAL_PACKAGE_CONTROL_EXTRA ${PKG_OUT}/signal/conffiles)

include(CPack)
