# Read by cpack as it makes the package. libcurl is opened at run time, so
# the library scan cannot see it: Depends names the package that holds
# libcurl.so.4 on the machine that makes the package, under that release's
# own name for it (libcurl4 on Debian 12, libcurl4t64 later), with the
# version its shlibs file asks for, as the scan gives for a linked library.
set(curl_file /usr/lib/${CPACK_VELTRANE_MULTIARCH}/libcurl.so.4)
execute_process(COMMAND dpkg-query -S ${curl_file} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR owner STREQUAL "")
    message(FATAL_ERROR "No installed package holds ${curl_file}: install libcurl4-openssl-dev")
endif()
string(REGEX REPLACE ":.*" "" curl_package "${owner}")
execute_process(COMMAND dpkg-query --control-show ${curl_package} shlibs OUTPUT_VARIABLE shlibs
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(shlibs MATCHES "(^|\n)libcurl 4 ([^\n]+)")
    set(curl_depends "${CMAKE_MATCH_2}")
else()
    set(curl_depends "${curl_package}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${curl_depends}, ${CPACK_VELTRANE_DEPENDS}")
