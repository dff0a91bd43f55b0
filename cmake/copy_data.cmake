# Copies the delivered files of data/ into the program folder. A file that is
# already there is left alone: the programs write Config.ini and the user's
# settings must survive a rebuild. The folders named in FOLDERS are made
# where nothing at all has their name: a link or a file there stays as it is.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS files)
  if(NOT EXISTS ${DST}/${f})
    get_filename_component(dir ${DST}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SRC}/${f} ${DST}/${f})
  endif()
endforeach()
foreach(d IN LISTS FOLDERS)
  if(NOT EXISTS ${DST}/${d} AND NOT IS_SYMLINK ${DST}/${d})
    file(MAKE_DIRECTORY ${DST}/${d})
  endif()
endforeach()
