# Writes the Debian package's files that carry the version or the date, at every build:
#   cmake -DSOURCE_DIR=… -DOUTPUT_DIR=… -DVERSION=… -DMAINTAINER=… -DGZIP=… -P package-files.cmake
# One date for the changelog, the metainfo's release, the manual page and every file time in
# the package: SOURCE_DATE_EPOCH when it is set, otherwise the last commit's, so that the same
# commit gives the same package. A file is rewritten only when its contents change, so that a
# build with nothing new installs nothing new.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR epoch STREQUAL "")
    string(TIMESTAMP epoch "%s" UTC)
  endif()
endif()
execute_process(COMMAND date -u -d "@${epoch}" +%Y-%m-%d OUTPUT_VARIABLE DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -R -d "@${epoch}" OUTPUT_VARIABLE CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(here "${CMAKE_CURRENT_LIST_DIR}")

# The copyright file in Debian's machine-readable format, with the licence from LICENSE:
# its lines indented by one space, an empty line as " .".
file(READ "${SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")  # runs of empty lines
string(REPLACE "\n" "\n " LICENSE_TEXT " ${licence}")

configure_file("${here}/copyright.in" "${OUTPUT_DIR}/copyright" @ONLY)
configure_file("${here}/example.clerivo.Clerivo.metainfo.xml.in" "${OUTPUT_DIR}/example.clerivo.Clerivo.metainfo.xml" @ONLY)

# The compressed ones: gzip -9n stores no name and no time of its own.
function(write_gzip input output)
  execute_process(COMMAND "${GZIP}" -9n INPUT_FILE "${input}" OUTPUT_FILE "${output}.new" COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()
configure_file("${here}/clerivo.1" "${OUTPUT_DIR}/clerivo.1" @ONLY)
write_gzip("${OUTPUT_DIR}/clerivo.1" "${OUTPUT_DIR}/clerivo.1.gz")
configure_file("${here}/changelog.in" "${OUTPUT_DIR}/changelog" @ONLY)
write_gzip("${OUTPUT_DIR}/changelog" "${OUTPUT_DIR}/changelog.gz")
write_gzip("${SOURCE_DIR}/THIRD-PARTY-NOTICES.txt" "${OUTPUT_DIR}/THIRD-PARTY-NOTICES.gz")
