# moc reads every file that a header includes and that it finds on the include path, to learn
# the macros, the QObject classes and the declared meta types that the code it generates depends
# on. Given every include path of a target it read the standard library and the system headers
# too, which hold none of those: two seconds of each of its few hundred runs went to that, about
# a sixth of a clean build on two cores. So it is given only the include paths of the project and
# of Qt (where QtKeychain lies as well), and writes the same code in a fifth of the time.

# Gives every target with AUTOMOC in the folders named the moc that reads only those headers.
function(talvoren_moc_own_headers)
  get_target_property(real Qt6::moc LOCATION)
  get_target_property(qt_folders Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT real OR NOT qt_folders)
    return()
  endif()
  set(folders ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  foreach(folder IN LISTS qt_folders)
    # Qt's own folders only, not a generator expression's.
    if(IS_ABSOLUTE "${folder}")
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  list(JOIN folders "\n" TALVOREN_MOC_FOLDERS)
  string(REPLACE "'" "'\\''" TALVOREN_MOC_REAL "${real}")
  set(moc ${CMAKE_BINARY_DIR}/talvoren-moc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc.sh.in ${moc} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
      endif()
    endforeach()
  endforeach()
endfunction()
