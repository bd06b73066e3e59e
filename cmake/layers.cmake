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
      foreach(part IN LISTS beneath)
        get_target_property(part_type ${part} TYPE)
        if(NOT part_type STREQUAL "INTERFACE_LIBRARY")
          list(APPEND shipped "$<TARGET_OBJECTS:${part}>")
        endif()
      endforeach()
      string(APPEND content "set(shipped_objects \"${shipped}\")\n")
    endif()
    set(input ${CMAKE_BINARY_DIR}/layers/${target}-$<CONFIG>.cmake)
    file(GENERATE OUTPUT ${input} CONTENT "set(target ${target})\n${content}")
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
