# The backend origin is a build setting: scheme, host and optional port, no path.
set(QUORVEL_BACKEND_ORIGIN "https://api.quorvel.app" CACHE STRING
    "Backend origin (scheme://host[:port]); plain http only for 127.0.0.1 or localhost")

set(_origin "${QUORVEL_BACKEND_ORIGIN}")
if(_origin MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  # fine
elseif(_origin MATCHES "^http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?$")
  message(STATUS "Backend origin is a local stand-in: ${_origin}")
elseif(_origin MATCHES "^http://")
  message(FATAL_ERROR "QUORVEL_BACKEND_ORIGIN=${_origin}: plain HTTP is allowed only for 127.0.0.1 or localhost")
else()
  message(FATAL_ERROR "QUORVEL_BACKEND_ORIGIN=${_origin}: expected https://host[:port] without a path")
endif()
