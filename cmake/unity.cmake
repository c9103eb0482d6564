# Unity builds: the units of a library or program are compiled in batches, each batch one
# translation unit that includes its files one after another. Most of a unit's time goes to
# instantiating and generating the Qt and standard templates that every file uses again, and
# in a batch that is done once for all of its files. A name at file scope (in an anonymous
# namespace, or static) that two files of one target share makes their batch fail to compile:
# such a file is listed in cmake/unity-apart.txt and compiled on its own. Configure with
# -DTALVOREN_UNITY_BUILD=OFF to compile every file on its own.
option(TALVOREN_UNITY_BUILD "Compile the libraries and programs in batches of files" ON)
set(TALVOREN_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")

file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-apart.txt talvoren_unity_apart REGEX "^[^#]")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity-apart.txt)

# Builds `target` in batches when unity builds are on.
function(talvoren_unity target)
  if(NOT TALVOREN_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALVOREN_UNITY_BATCH})
  # In a batch every file but the first counts as a header, so a member whose type lies in an
  # anonymous namespace would be warned about.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # Source properties belong to the folder that defines the target; a file of another target
  # takes no harm from its mark.
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(apart IN LISTS talvoren_unity_apart)
    string(STRIP "${apart}" apart)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${apart} DIRECTORY ${folder}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
