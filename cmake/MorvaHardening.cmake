# What the package ships is built with Debian's hardening flags, as dpkg-buildflags gives them
# with every hardening feature on: position-independent executables, read-only relocations
# bound at start (-z relro -z now), the stack protector and _FORTIFY_SOURCE. Optimisation and
# debug flags stay the build type's. The fuzz build (sanitizers) keeps its own.
option(MORVA_HARDENING "Build the programs and the module with Debian's hardening flags" ON)
set(MORVA_HARDENING_COMPILE "")
if(MORVA_HARDENING AND NOT MORVA_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  find_program(MORVA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(MORVA_DPKG_BUILDFLAGS)
    set(_flags "")
    foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${MORVA_DPKG_BUILDFLAGS} --get ${_kind}
                      OUTPUT_VARIABLE _out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
      endif()
      separate_arguments(_out UNIX_COMMAND "${_out}")
      set(_flags_${_kind} ${_out})
    endforeach()
  else()
    # Without dpkg (not a Debian machine): the same flags as bookworm's dpkg-buildflags.
    set(_flags_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
    set(_flags_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(_flags_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  foreach(_f IN LISTS _flags_CPPFLAGS _flags_CXXFLAGS)
    # The build type chooses -O and -g; a source prefix map would only defeat the shared cache.
    if(_f MATCHES "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=")
      continue()
    endif()
    if(_f MATCHES "^-D_FORTIFY_SOURCE")
      # _FORTIFY_SOURCE needs optimisation: a Debug build would only warn.
      list(APPEND MORVA_HARDENING_COMPILE "$<$<NOT:$<CONFIG:Debug>>:${_f}>")
    else()
      list(APPEND MORVA_HARDENING_COMPILE ${_f})
    endif()
  endforeach()
  add_link_options(${_flags_LDFLAGS})
endif()
