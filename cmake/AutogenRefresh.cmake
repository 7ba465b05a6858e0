# With globbed sources, a new header joins the target at the next configure, but the moc
# step (its timestamp only depends on files it already knew) would not rerun. When the
# target's file list changes, drop the moc step's timestamp so that it runs again.
function(velmo_refresh_autogen target files)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${files}")
    file(WRITE ${list_file} "${files}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
