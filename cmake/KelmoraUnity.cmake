# Unity builds: each target's sources compile in batches, which cuts a full build to a fraction
# (headers are parsed once per batch instead of once per file).
#
# The socket headers declare ::bind, which may not meet the binding layer's namespace `bind` in
# one unit; kelmora_unity_exclusions(<source>...) lets the sources that include them (directly or
# through our headers) compile alone.
function(kelmora_unity_exclusions)
  if(NOT CMAKE_UNITY_BUILD OR NOT ARGN)
    return()
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity_exclusions.py
            "${CMAKE_SOURCE_DIR}/src,${CMAKE_SOURCE_DIR}/tests" ${ARGN}
    OUTPUT_VARIABLE alone OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" alone "${alone}")
  if(alone)
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
