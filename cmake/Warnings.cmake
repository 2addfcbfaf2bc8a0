# Every target of the project builds warning-clean with these.
add_compile_options(-Wall -Wextra)
option(ZUN3_WERROR "Treat warnings as errors" OFF)
if(ZUN3_WERROR)
  add_compile_options(-Werror)
endif()
