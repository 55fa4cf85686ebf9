# Accepts https://host[:port], or http:// only with a loopback host.
function(tamsorel_check_base_url url)
  if(url MATCHES "/$")
    message(FATAL_ERROR "TAMSOREL_BASE_URL must not end with a slash: ${url}")
  endif()
  if(url MATCHES "^https://[^/?#]+$")
    return()
  endif()
  if(url MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?$")
    return()
  endif()
  message(FATAL_ERROR
    "TAMSOREL_BASE_URL must be https://host, or http:// with a loopback host "
    "(127.0.0.1, localhost, [::1]); got '${url}'. A bearer token never travels in clear text over a network.")
endfunction()
