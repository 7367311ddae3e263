# CPack runs this after it has installed the package's files into its staging folder and before
# it writes the archive: every file and folder there gets the time SOURCE_DATE_EPOCH names (the
# release scripts set it to the commit's time), so the archive's entries carry no build time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()
find_program(NIMBREL_TOUCH touch)
if(NOT NIMBREL_TOUCH)
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is set but there is no touch to apply it")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_DIRECTORY}")
execute_process(COMMAND ${NIMBREL_TOUCH} -h -d @${epoch} ${staged} COMMAND_ERROR_IS_FATAL ANY)
