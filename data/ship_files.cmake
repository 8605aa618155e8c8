# Copies shipped files into the program folder without ever overwriting a user's change.
#
#   cmake -DSOURCE_DIR=<data> -DDEST_DIR=<program> -DFILES=<a;b;...> -P ship_files.cmake
#
# DEST_DIR/.shipped/<name>.sha256 records the hash of the version last shipped. A file is copied
# when it is missing in DEST_DIR, or when it still equals that record (the user never touched it).
# A file that differs from the record, or that exists without one (the program wrote it, or the
# user put it there), is left alone. A missing source is skipped: another part of the project may
# not have written it yet.

set(record_dir "${DEST_DIR}/.shipped")
file(MAKE_DIRECTORY "${record_dir}")

foreach(name IN LISTS FILES)
  set(source "${SOURCE_DIR}/${name}")
  set(dest "${DEST_DIR}/${name}")
  set(record "${record_dir}/${name}.sha256")
  if(NOT EXISTS "${source}")
    continue()
  endif()
  file(SHA256 "${source}" source_hash)

  set(shipped_hash "")
  if(EXISTS "${record}")
    file(READ "${record}" shipped_hash)
    string(STRIP "${shipped_hash}" shipped_hash)
  endif()

  if(EXISTS "${dest}")
    file(SHA256 "${dest}" dest_hash)
    if(dest_hash STREQUAL source_hash)
      if(NOT shipped_hash STREQUAL source_hash)
        file(WRITE "${record}" "${source_hash}\n")
      endif()
      continue()
    endif()
    if(NOT dest_hash STREQUAL shipped_hash)
      message(STATUS "Keeping ${name} in the program folder: it was changed there")
      continue()
    endif()
    message(STATUS "Updating ${name} in the program folder")
  endif()

  # Copied beside and renamed, so an interrupted build never leaves half a file.
  file(COPY_FILE "${source}" "${dest}.shipping")
  file(RENAME "${dest}.shipping" "${dest}")
  file(WRITE "${record}" "${source_hash}\n")
endforeach()
