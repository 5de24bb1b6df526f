# After CPack: a package whose Depends lack the libraries dpkg-shlibdeps should have found
# would install and then fail to start, so the packaging fails instead.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT depends MATCHES "libqt6core6" OR NOT depends MATCHES "libc6")
    message(FATAL_ERROR "${package}: Depends computed without the shared libraries: '${depends}'")
  endif()
endforeach()
