# SPDX-License-Identifier: GPL-3.0-or-later
# orbilux_folder(target folder [INTERFACE] [LINKS target...]): the library of one source folder.
# Its headers are reached as "folder/name.h" only through the include directory of this target,
# which holds one link to the folder and nothing else. A folder sees another folder's headers only
# when its library links that folder's library, so an include against the allowed directions
# (docs/architecture.md) fails to compile.
function(orbilux_folder target folder)
  cmake_parse_arguments(F "INTERFACE" "" "LINKS" ${ARGN})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${top})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${top} ${root}/${top} SYMBOLIC)
  endif()
  if(F_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${F_LINKS})
  else()
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${F_LINKS})
  endif()
endfunction()
