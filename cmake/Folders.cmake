# SPDX-License-Identifier: GPL-3.0-or-later
# orbilux_folder(target folder [INTERFACE] [LINKS target...]): the library of one source folder.
# Its headers are reached as "folder/name.h" only through the include directory of this target,
# which holds one link to the folder and nothing else (for a nested folder such as
# platform/linux/sound, the parents as plain folders and a link to that folder alone, so a sibling
# stays out of reach). A folder sees another folder's headers only when its library links that
# folder's library, so an include against the allowed directions (docs/architecture.md) fails to
# compile.
function(orbilux_folder target folder)
  cmake_parse_arguments(F "INTERFACE" "" "LINKS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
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
