# The program's folders are layers: each is a library of its own, and an
# object may read, of the other folders, only those of the libraries that its
# target links to directly (and the header folders named). What an object
# reads is what the compiler says it read, in the dependency file it writes
# beside the object: every header, included from a header, through an include
# directory or by a path of any kind. Each target's objects are checked after
# they compile and before the target links, so that an include against the
# layers fails the build, and fails it again on every build until it goes.
set(QUORVEL_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/checklayers.cmake)

# The folder that a library stands for, which its users may include.
function(quorvel_folder_library target folder)
  set_property(TARGET ${target} PROPERTY QUORVEL_FOLDER ${folder})
endfunction()

# Folders without a library whose headers the target's objects may read.
function(quorvel_reads_headers_of target)
  set_property(TARGET ${target} APPEND PROPERTY QUORVEL_HEADERS_OF ${ARGN})
endfunction()

# A target that ships: nothing of it, nor of a library it links, may be built
# from a test's file.
function(quorvel_ships target)
  set_property(TARGET ${target} PROPERTY QUORVEL_SHIPS TRUE)
endfunction()

function(_quorvel_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _quorvel_targets_in(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets that TARGET names in its links, a private link of a static
# library's (LINK_ONLY) as well; PROPERTY is LINK_LIBRARIES or
# INTERFACE_LINK_LIBRARIES.
function(_quorvel_linked target property out)
  set(linked)
  get_target_property(links ${target} ${property})
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(link ${CMAKE_MATCH_1})
    endif()
    if(TARGET ${link})
      list(APPEND linked ${link})
    endif()
  endforeach()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# What the target is linked from: itself and every library beneath it.
function(_quorvel_linked_beneath target out)
  set(seen ${target})
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending next)
    get_target_property(type ${next} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      _quorvel_linked(${next} INTERFACE_LINK_LIBRARIES linked)
    else()
      _quorvel_linked(${next} LINK_LIBRARIES linked)
    endif()
    foreach(link IN LISTS linked)
      if(NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The objects of TARGET and the folders they may read, as lines of the
# check's input.
function(_quorvel_unit target out)
  set(allowed)
  get_target_property(headers ${target} QUORVEL_HEADERS_OF)
  if(headers)
    list(APPEND allowed ${headers})
  endif()
  _quorvel_linked(${target} LINK_LIBRARIES linked)
  foreach(link IN LISTS linked)
    get_target_property(folder ${link} QUORVEL_FOLDER)
    if(folder)
      list(APPEND allowed ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(${out} "list(APPEND units ${target})\nset(${target}_allowed \"${allowed}\")\nset(${target}_objects \"$<TARGET_OBJECTS:${target}>\")\n" PARENT_SCOPE)
endfunction()

# At the end of each CMakeLists.txt that defines targets, after their links:
# each target there that links gets the check of its own objects and of those
# of the object libraries it links, each by its own links. The top folder's
# call, the last, fails the configuration where a folder's targets were left
# out.
function(quorvel_hold_layers)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  # A library of headers alone has no objects to tell what its headers read:
  # each is compiled on its own into a library of the build's, checked as any.
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} QUORVEL_FOLDER)
    if(type STREQUAL "INTERFACE_LIBRARY" AND folder)
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
      set(units)
      foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME_WE)
        set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers/${name}.cpp)
        file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
        list(APPEND units ${unit})
      endforeach()
      if(units)
        add_library(${target}_headers STATIC ${units})
        target_compile_options(${target}_headers PRIVATE ${QUORVEL_CODE_OPTIONS})
        target_link_libraries(${target}_headers PRIVATE ${target})
        list(APPEND targets ${target}_headers)
      endif()
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    _quorvel_unit(${target} content)
    _quorvel_linked(${target} LINK_LIBRARIES linked)
    foreach(link IN LISTS linked)
      get_target_property(link_type ${link} TYPE)
      if(link_type STREQUAL "OBJECT_LIBRARY")
        _quorvel_unit(${link} unit)
        string(APPEND content "${unit}")
      endif()
    endforeach()
    get_target_property(ships ${target} QUORVEL_SHIPS)
    if(ships)
      _quorvel_linked_beneath(${target} beneath)
      set(shipped)
      set(listed)
      foreach(part IN LISTS beneath)
        get_target_property(part_type ${part} TYPE)
        if(part_type STREQUAL "INTERFACE_LIBRARY")
          continue()
        endif()
        list(APPEND shipped "$<TARGET_OBJECTS:${part}>")
        get_target_property(part_sources ${part} SOURCES)
        get_target_property(part_dir ${part} SOURCE_DIR)
        foreach(source IN LISTS part_sources)
          get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${part_dir})
          list(APPEND listed "${part}=${source}")
        endforeach()
      endforeach()
      string(APPEND content "set(shipped_objects \"${shipped}\")\nset(shipped_sources \"${listed}\")\n")
    endif()
    set(input ${CMAKE_BINARY_DIR}/layers/${target}-$<CONFIG>.cmake)
    file(GENERATE OUTPUT ${input} CONTENT "set(target ${target})\n${content}")
    # What the target may read, or ship, changed: it links, and is checked, again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${input} ${QUORVEL_LAYER_CHECK})
    add_custom_command(TARGET ${target} PRE_LINK
      COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DBUILD_ROOT=${CMAKE_BINARY_DIR} -DINPUT=${input}
              -P ${QUORVEL_LAYER_CHECK}
      COMMENT "Checking what the objects of ${target} read against its layers"
      VERBATIM)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUORVEL_HELD_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR})
  if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    get_property(held GLOBAL PROPERTY QUORVEL_HELD_DIRECTORIES)
    _quorvel_targets_in(${CMAKE_SOURCE_DIR} all)
    foreach(target IN LISTS all)
      get_target_property(source_dir ${target} SOURCE_DIR)
      string(FIND "${source_dir}/" "${CMAKE_SOURCE_DIR}/" at)
      if(at EQUAL 0 AND NOT source_dir IN_LIST held)
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${source_dir})
        message(FATAL_ERROR "${target} holds no layers: end ${folder}/CMakeLists.txt with quorvel_hold_layers()")
      endif()
    endforeach()
  endif()
endfunction()
