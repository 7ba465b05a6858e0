# cmake -DVELMO=<velmo> -DSCRATCH=<dir> -DICONS=<share/icons/hicolor> -DSIZES=<n;n…> -P ExportIcons.cmake
# Velmo draws its brand pictures with --export-brand; the icon theme's sizes among them
# become <ICONS>/<n>x<n>/apps/ai.velmo.Velmo.png, the symbolic mark for panels that tint
# their icons <ICONS>/symbolic/apps/ai.velmo.Velmo-symbolic.svg. The launch gets a home, folders and a
# session bus of its own (none at all), so a build never touches the builder's Velmo.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/home ${SCRATCH}/runtime)
set(ENV{HOME} ${SCRATCH}/home)
set(ENV{XDG_DATA_HOME} ${SCRATCH}/home/data)
set(ENV{XDG_STATE_HOME} ${SCRATCH}/home/state)
set(ENV{XDG_CONFIG_HOME} ${SCRATCH}/home/config)
set(ENV{XDG_RUNTIME_DIR} ${SCRATCH}/runtime)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{DBUS_SESSION_BUS_ADDRESS} unix:path=${SCRATCH}/runtime/no-bus)
set(ENV{VELMO_TEST_RUN} 1)
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{VELMO_LOGIN_ITEM})
execute_process(COMMAND ${VELMO} --export-brand ${SCRATCH}/brand
  RESULT_VARIABLE result TIMEOUT 300 OUTPUT_QUIET ERROR_VARIABLE errors)
foreach(n ${SIZES})
  set(picture ${SCRATCH}/brand/AppIcon-${n}.png)
  if(NOT EXISTS ${picture})
    message(FATAL_ERROR "velmo --export-brand (${result}) drew no ${picture}:\n${errors}")
  endif()
  file(MAKE_DIRECTORY ${ICONS}/${n}x${n}/apps)
  file(COPY_FILE ${picture} ${ICONS}/${n}x${n}/apps/ai.velmo.Velmo.png)
endforeach()
if(NOT EXISTS ${SCRATCH}/brand/AppIcon-symbolic.svg)
  message(FATAL_ERROR "velmo --export-brand (${result}) drew no symbolic icon:\n${errors}")
endif()
file(MAKE_DIRECTORY ${ICONS}/symbolic/apps)
file(COPY_FILE ${SCRATCH}/brand/AppIcon-symbolic.svg ${ICONS}/symbolic/apps/ai.velmo.Velmo-symbolic.svg)
file(REMOVE_RECURSE ${SCRATCH})
