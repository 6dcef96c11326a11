# The folder order of the two layers, checked on every quoted include of the tree:
#   cmake -DKEEL_TREE=<source tree> -P cmake/KeelLayers.cmake
# prints one line per include against the order and fails, or prints nothing and succeeds.
#
# Rules (docs/layout.md, "Folder order"):
# - engine/ never includes shell/; a file below engine/ or shell/ includes no other project
#   headers and names each by its path from the source root ("engine/core/Ref.h"), so the check
#   sees every dependency;
# - inside a layer a folder includes only itself and the folders before it in the order below;
#   a file directly in the layer's folder (shell/Version.h) stands below all of its folders;
#   a folder missing from the order fails until it is given its place;
# - a header in X/detail/ is X's internals: outside X only tests/, bench/ and fuzz/ (which test,
#   measure and fuzz the internals) include it.
# The folders must be listed here, lowest first, and in docs/layout.md the same way.
cmake_minimum_required(VERSION 3.25)
set(KEEL_ENGINE_ORDER math core input prefs web assets hotload kcp tweening java sdk scene audio ui render)
set(KEEL_SHELL_ORDER core tween net frame resources startup platform ui)

if(NOT DEFINED KEEL_TREE)
  message(FATAL_ERROR "KeelLayers.cmake: set KEEL_TREE to the source tree to check")
endif()

# Where <path> stands ("" when it is not below a layer): its layer, its folder ("engine/ui/", or
# "shell/" for a file directly in the layer's folder) and the folder's rank: 0 for a file directly
# in the layer's folder, one more than the folder's index in the order, -1 for a folder the order
# does not list.
function(_keel_rank path out_layer out_folder out_rank)
  set(layer "")
  set(folder "")
  set(rank "")
  if(path MATCHES "^(engine|shell)/(.*)$")
    set(layer ${CMAKE_MATCH_1})
    set(rest ${CMAKE_MATCH_2})
    string(TOUPPER ${layer} upper)
    if(rest MATCHES "^([^/]+)/")
      set(folder ${layer}/${CMAKE_MATCH_1}/)
      list(FIND KEEL_${upper}_ORDER ${CMAKE_MATCH_1} rank)
      if(rank GREATER_EQUAL 0)
        math(EXPR rank "${rank} + 1")
      endif()
    else()
      set(folder ${layer}/)
      set(rank 0)
    endif()
  endif()
  set(${out_layer} "${layer}" PARENT_SCOPE)
  set(${out_folder} "${folder}" PARENT_SCOPE)
  set(${out_rank} "${rank}" PARENT_SCOPE)
endfunction()

set(_sources "")
foreach(top IN ITEMS engine shell apps tests bench fuzz)
  if(IS_DIRECTORY ${KEEL_TREE}/${top})
    file(GLOB_RECURSE _found RELATIVE ${KEEL_TREE} ${KEEL_TREE}/${top}/*.h ${KEEL_TREE}/${top}/*.hpp
         ${KEEL_TREE}/${top}/*.cpp ${KEEL_TREE}/${top}/*.cc ${KEEL_TREE}/${top}/*.inc)
    list(APPEND _sources ${_found})
  endif()
endforeach()

set(_faults "")
foreach(file IN LISTS _sources)
  _keel_rank(${file} from_layer from_folder from_rank)
  if(from_layer AND from_rank EQUAL -1)
    list(APPEND _faults "${file}: ${from_folder} is not in the folder order")
  endif()
  file(STRINGS ${KEEL_TREE}/${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" target "${line}")
    set(where "${file}: includes \"${target}\"")
    _keel_rank(${target} to_layer to_folder to_rank)
    if(from_layer AND NOT to_layer)
      list(APPEND _faults "${where}: a layer includes only engine/ and shell/ headers, by their path from the source root")
      continue()
    endif()
    if(from_layer STREQUAL "engine" AND to_layer STREQUAL "shell")
      list(APPEND _faults "${where}: engine/ never includes shell/")
    elseif(from_layer AND from_layer STREQUAL to_layer)
      if(to_rank EQUAL -1)
        list(APPEND _faults "${where}: ${to_folder} is not in the folder order")
      elseif(from_rank GREATER_EQUAL 0 AND to_rank GREATER from_rank)
        list(APPEND _faults "${where}: ${to_folder} comes after ${from_folder}")
      endif()
    endif()
    if(target MATCHES "^(.*)/detail/")
      set(owner ${CMAKE_MATCH_1})
      string(FIND "${file}" "${owner}/" at)
      if(NOT at EQUAL 0 AND NOT file MATCHES "^(tests|bench|fuzz)/")
        list(APPEND _faults "${where}: ${owner}/detail/ is internal to ${owner}/")
      endif()
    endif()
  endforeach()
endforeach()

if(_faults)
  list(LENGTH _faults _count)
  list(JOIN _faults "\n" _text)
  message("${_text}")
  message(FATAL_ERROR "${_count} include(s) against the folder order")
endif()
