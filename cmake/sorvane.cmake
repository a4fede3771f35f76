# Build conventions shared by every folder.

set(SV_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(SV_ROOT ${SV_ROOT} ABSOLUTE)

add_library(sv_options INTERFACE)
target_include_directories(sv_options INTERFACE ${SV_ROOT})
# Floating point exactly as written: no contraction into fused multiply-adds,
# never fast-math, so vectorised and threaded paths match the scalar ones.
# -Wshadow=local is GCC's alone; clang (the fuzz build) would warn on every
# file that it does not know it.
target_compile_options(sv_options INTERFACE
    -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-unused-parameter
    -ffp-contract=off -fno-fast-math)
if(SV_WERROR)
    target_compile_options(sv_options INTERFACE -Werror)
endif()
find_package(Threads REQUIRED)
target_link_libraries(sv_options INTERFACE Threads::Threads)

if(SV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(SV_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# sv_library(<target> [SHARED] [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Builds every .cpp file of the calling folder (not its subfolders) into one
# library, static unless SHARED is given.
function(sv_library target)
    cmake_parse_arguments(ARG "SHARED" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND srcs ${ARG_SOURCES})
    if(ARG_SHARED)
        add_library(${target} SHARED ${srcs})
        set_target_properties(${target} PROPERTIES
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
        target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
        # Under the fuzzer clang leaves the sanitizer runtime to the program
        # that loads the library.
        if(NOT SV_FUZZ)
            target_link_options(${target} PRIVATE -Wl,--no-undefined)
        endif()
    elseif(srcs)
        add_library(${target} STATIC ${srcs})
    else()
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE sv_options ${ARG_DEPS})
        return()
    endif()
    target_link_libraries(${target} PUBLIC sv_options ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
endfunction()

set_property(GLOBAL PROPERTY SV_THREADED_TESTS "")

# sv_test(<name> DEPS <targets...> [THREADED] [SOURCES <extra...>])
# One GoogleTest binary from every .cpp of the calling tests/ folder. THREADED
# tests are also built and run under ThreadSanitizer by ./test.sh.
function(sv_test name)
    cmake_parse_arguments(ARG "THREADED" "" "DEPS;SOURCES" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND srcs ${ARG_SOURCES})
    set(target test_${name})
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE sv_options ${ARG_DEPS}
                          GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        SV_SOURCE_DIR="${SV_ROOT}" SV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    # One label per test: a list does not survive test discovery.
    set(label plain)
    if(ARG_THREADED)
        set(label threaded)
        set_property(GLOBAL APPEND PROPERTY SV_THREADED_TESTS ${target})
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

function(sv_finish_threaded_tests)
    get_property(targets GLOBAL PROPERTY SV_THREADED_TESTS)
    add_custom_target(threaded_tests)
    if(targets)
        add_dependencies(threaded_tests ${targets})
    endif()
endfunction()

# sv_bench(<name> DEPS <targets...> SOURCES <files...>)
function(sv_bench name)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sv_options ${ARG_DEPS}
                          benchmark::benchmark)
endfunction()
