# The hardening Debian's dpkg-buildflags gives a package (hardening=+all),
# for everything built here: the static libraries end up inside the
# programs, so they are position independent as the programs are.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(OUTPUT_VARIABLE pie_error LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "The linker makes no position-independent executables: ${pie_error}")
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)

# Intel CET (indirect branch tracking, shadow stack) where the compiler
# targets it; elsewhere the flag is refused.
check_cxx_compiler_flag(-fcf-protection TRAWLET_HAVE_CF_PROTECTION)
if(TRAWLET_HAVE_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()

# Fortify needs the optimiser, so Debug builds go without it. The sanitizer
# and fuzzer builds do too: their interceptors check the plain libc calls,
# which fortify would route around through its __*_chk wrappers. -U first
# because some compilers define it themselves.
if(NOT TRAWLET_SANITIZE AND NOT TRAWLET_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
