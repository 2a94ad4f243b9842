# The dates the package's changelog and copyright notice carry, taken from the sources so that
# the same sources give the same files: SOURCE_DATE_EPOCH when set, else the last commit's time,
# else the time of configuring. The copyright years run from the first commit's year (when
# known) to that date's year.
function(zrpov_source_dates date_var years_var)
  find_package(Git QUIET)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(first "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log --reverse --format=%ct
                    OUTPUT_VARIABLE times ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND times MATCHES "^([0-9]+)")
      set(first ${CMAKE_MATCH_1})
      string(REGEX MATCH "([0-9]+)[\n]*$" ignored "${times}")  # the last commit's time
      if(saved STREQUAL "")
        set(ENV{SOURCE_DATE_EPOCH} ${CMAKE_MATCH_1})
      endif()
    endif()
  endif()
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(TIMESTAMP last_year "%Y" UTC)
  set(years ${last_year})
  if(first)
    set(ENV{SOURCE_DATE_EPOCH} ${first})
    string(TIMESTAMP first_year "%Y" UTC)
    if(first_year LESS last_year)
      set(years "${first_year}-${last_year}")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${date_var} "${date}" PARENT_SCOPE)
  set(${years_var} "${years}" PARENT_SCOPE)
endfunction()
