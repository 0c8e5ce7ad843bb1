# Writes zel_build_id.h: the version, and the commit the tree is at with its date (a "+" when the
# tree holds changes), or the build date when there is no repository (a source package). Run on
# every build; the header is rewritten only when its text changes, so nothing else recompiles.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P build-id.cmake
set(id "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" log -1 --format=%h\ %cs
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND commit)
    execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(REPLACE " " "+ " commit "${commit}")
    endif()
    set(id "${commit}")
  endif()
endif()
if(NOT id)
  # Honours SOURCE_DATE_EPOCH, so a package rebuilt from the same sources says the same.
  string(TIMESTAMP id "%Y-%m-%d" UTC)
endif()
set(text "#pragma once\n#define ZEL_VERSION \"${VERSION}\"\n#define ZEL_BUILD_ID \"${id}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
