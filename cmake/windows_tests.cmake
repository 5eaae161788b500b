# Test set-up of the Windows build, whose tests run under Wine.

# Helper programs for the tests, kept out of the product's folder.
set(PORTUN_WIN32_HELPER_DIR "${CMAKE_BINARY_DIR}/win32_helpers")

# The name a Windows program under Wine sees for a host path: drive Z: is the
# host's root.
function(portun_wine_path out path)
  string(REPLACE "/" "\\" windows "${path}")
  set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()
