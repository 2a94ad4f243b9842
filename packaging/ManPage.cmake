# The manual page from zrpov.1.in: the version and the help file's path filled in. The path is
# written so that man can fold it anywhere (a development build's path may be longer than a
# line, and so may one of its folder names) and shows its hyphens as plain minus signs, so that
# it can be copied from the page.
function(zrpov_configure_man_page template output version help_path)
  set(path "")
  string(LENGTH "${help_path}" length)
  foreach(at RANGE 1 ${length})
    math(EXPR i "${at} - 1")
    string(SUBSTRING "${help_path}" ${i} 1 c)
    if(c STREQUAL "\\")
      set(c "\\e")
    elseif(c STREQUAL "-")
      set(c "\\-")
    endif()
    string(APPEND path "${c}\\:")  # \: a place to break the line, without a hyphen
  endforeach()
  set(PROJECT_VERSION "${version}")
  set(ZRPOV_MAN_HELP_FILE_PATH "${path}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()
