# The layer order held by the build. ZELKOR_LAYERS lists the folders from the bottom up; a
# layer may link and include only layers listed before it (and itself).
# ZELKOR_LAYER_REFUSES_<folder> names lower layers that a layer may still not reach
# directly, and ZELKOR_LAYER_GRANTS_<folder> the libraries and headers of those that it
# may ('/' in the folder name is '_'). Links are checked when the build is configured;
# includes when a layer's library is built, so a source that breaks the order does not
# compile.

# The layer index of each zelkor library, from the folder that defines it.
function(zelkor_layer_targets layer out)
  get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${layer} PROPERTY BUILDSYSTEM_TARGETS)
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(zelkor_check_layers)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/layers)
  set(index 0)
  foreach(layer ${ZELKOR_LAYERS})
    zelkor_layer_targets(${layer} targets)
    foreach(target ${targets})
      set_property(GLOBAL PROPERTY ZELKOR_LAYER_OF_${target} ${index})
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()

  set(index 0)
  set(below "")
  foreach(layer ${ZELKOR_LAYERS})
    string(REPLACE "/" "_" key ${layer})
    set(refused ${ZELKOR_LAYER_REFUSES_${key}})
    set(granted ${ZELKOR_LAYER_GRANTS_${key}})
    set(refusedIndices "")
    foreach(folder ${refused})
      list(FIND ZELKOR_LAYERS ${folder} at)
      list(APPEND refusedIndices ${at})
    endforeach()

    zelkor_layer_targets(${layer} targets)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(published ${target} INTERFACE_LINK_LIBRARIES)
      if(published)
        list(APPEND links ${published})
      endif()
      foreach(link ${links})
        # $<LINK_ONLY:x> marks a private dependency of a static library.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT TARGET ${link})
          continue()
        endif()
        get_property(linked GLOBAL PROPERTY ZELKOR_LAYER_OF_${link})
        if("${linked}" STREQUAL "")
          continue()
        endif()
        list(GET ZELKOR_LAYERS ${linked} linkedLayer)
        if(linked GREATER index)
          message(FATAL_ERROR "${target} (${layer}) links ${link} of ${linkedLayer}, a layer above it; "
                              "the order is: ${ZELKOR_LAYERS}")
        endif()
        list(FIND refusedIndices ${linked} isRefused)
        list(FIND granted ${link} isGranted)
        if(NOT isRefused EQUAL -1 AND isGranted EQUAL -1)
          message(FATAL_ERROR "${target} (${layer}) links ${link}, but ${layer} may not reach ${linkedLayer}")
        endif()
      endforeach()
    endforeach()

    # The includes of the layer's own sources, checked before its libraries compile.
    set(allowed ${below} ${layer})
    list(REMOVE_ITEM allowed ${refused} "")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.h ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
    set(stamp ${PROJECT_BINARY_DIR}/layers/${key}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} "-DLAYERS=${ZELKOR_LAYERS}" "-DALLOWED=${allowed}" "-DGRANTED=${granted}"
              -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
      DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
      COMMENT "Checking the includes of ${layer} against the layer order"
      VERBATIM)
    add_custom_target(zelkor_layer_check_${key} DEPENDS ${stamp})
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
        add_dependencies(${target} zelkor_layer_check_${key})
      endif()
    endforeach()

    list(APPEND below ${layer})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
