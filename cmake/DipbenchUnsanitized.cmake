# dipbench_unsanitized(target): builds `target` without the sanitizers the
# rest of the tree may use. For the sandboxed decode helper (and its test
# probes): AddressSanitizer reserves terabytes of address space, so an
# address-space cap cannot coexist with it, and its leak checker needs
# system calls the sandbox forbids.
function(dipbench_unsanitized target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-fsanitize")
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()
