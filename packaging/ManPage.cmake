# The manual page from zrpov.1.in: the version and the help file's path filled in. The path is
# written so that man can fold it at a slash (a development build's path may be longer than a
# line) and shows its hyphens as plain minus signs, so that it can be copied from the page.
function(zrpov_configure_man_page template output version help_path)
  string(REPLACE "\\" "\\e" path "${help_path}")
  string(REPLACE "-" "\\-" path "${path}")
  string(REPLACE "/" "/\\:" path "${path}")
  set(PROJECT_VERSION "${version}")
  set(ZRPOV_MAN_HELP_FILE_PATH "${path}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()
