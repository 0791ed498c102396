# Finds libspng, the PNG encoder and decoder of keldormap's pictures
# (Debian: libspng-dev), and defines the imported target Spng::Spng. Chosen
# over libpng for its error returns (libpng's longjmp passes over C++
# destructors) and its row-by-row writing to a callback.
find_path(Spng_INCLUDE_DIR spng.h)
find_library(Spng_LIBRARY spng)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Spng REQUIRED_VARS Spng_LIBRARY Spng_INCLUDE_DIR)

if(Spng_FOUND AND NOT TARGET Spng::Spng)
  add_library(Spng::Spng UNKNOWN IMPORTED)
  set_target_properties(Spng::Spng PROPERTIES
    IMPORTED_LOCATION "${Spng_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Spng_INCLUDE_DIR}")
endif()
mark_as_advanced(Spng_INCLUDE_DIR Spng_LIBRARY)
