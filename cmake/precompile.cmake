# Much of each compilation goes into reading the standard library and GoogleTest. With GATEWAY_PRECOMPILE they are
# read once. That is not the default, because it hides a missing #include and clang's tools cannot read the result.

set(common_headers <algorithm> <array> <chrono> <deque> <functional> <list> <map> <memory> <optional> <span>
                   <string> <vector>)

# add_precompiled(<name> <header>...)
# Precompiles the common headers and the given ones, with the flags of the current folder.
function(add_precompiled name)
    file(CONFIGURE OUTPUT ${name}.cxx CONTENT "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cxx)
    target_precompile_headers(${name} PRIVATE ${common_headers} ${ARGN})
endfunction()

# use_precompiled(<name> <folder>...)
# For every target in those folders.
function(use_precompiled name)
    foreach(folder IN LISTS ARGN)
        get_directory_property(targets DIRECTORY ${folder} BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            target_precompile_headers(${target} REUSE_FROM ${name})
        endforeach()
    endforeach()
endfunction()
