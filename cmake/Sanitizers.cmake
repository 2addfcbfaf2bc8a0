# ZUN3_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report aborts the process. GCC's
# "undefined" leaves out three checks: float-cast-overflow (a double out of
# an integer's range converted to it, as a user's seconds can be) and
# bounds-strict (trailing arrays bounded too) are added;
# float-divide-by-zero is not, as the code makes infinities and NaNs on
# purpose and IEEE arithmetic defines them.
option(ZUN3_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZUN3_SANITIZE)
  set(ZUN3_SANITIZERS address,undefined,float-cast-overflow,bounds-strict)
  add_compile_options(-fsanitize=${ZUN3_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZUN3_SANITIZERS})
endif()
