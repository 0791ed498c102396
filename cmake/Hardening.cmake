# Release builds are hardened the way Debian builds its own packages
# (dpkg-buildflags with hardening=+all): fortified C library calls, stack
# protector and stack clash protection, control-flow protection where the
# processor has it, position-independent executables, and relocations made
# read-only and bound at start. A generator expression, so that every
# configuration built as Release gets them, with or without a preset; the
# sanitizer and fuzzing builds are not Release and go without.
# -DKELDORSCAN_HARDENING=OFF leaves them out, for a build to measure their
# cost against (bench/hardening.sh).
option(KELDORSCAN_HARDENING "Harden Release builds as Debian builds its packages" ON)
include(CheckCXXCompilerFlag)

set(keldorscan_hardening_flags -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KELDORSCAN_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    list(APPEND keldorscan_hardening_flags ${flag})
  endif()
endforeach()
if(KELDORSCAN_HARDENING)
  add_compile_options("$<$<CONFIG:Release>:${keldorscan_hardening_flags}>")
  add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro;LINKER:-z,now>")
endif()

# Every executable is position-independent, in every configuration, as the
# compilers' defaults on Debian already make it. The static libraries are
# compiled for such an executable too (-fPIE, not the shared-library -fPIC,
# which would keep the compiler from inlining one of their functions into
# another).
add_compile_options(-fPIE)
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
