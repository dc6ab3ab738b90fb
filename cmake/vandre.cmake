# Compiler settings shared by every target, and the helpers that declare the subsystem
# libraries, the test executables and the fuzz targets.

# Deterministic floating point: the battle model must give the same results on every machine.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-strict-aliasing)
# GCC 12 reports overlapping copies inside std::string's own inlined code at -O3 (a known
# false positive of its -Wrestrict): that warning alone is off there, every other stays an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
endif()
# Source files are named relative to the project in assertion reports and logs.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
# The same when the compiler is handed paths relative to the build folder (as a compiler cache
# that shares objects between checkouts does).
file(RELATIVE_PATH vandre_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" vandre_source_from_build "${vandre_source_from_build}")
if(NOT vandre_source_from_build STREQUAL "")
    add_compile_options(-fmacro-prefix-map=${vandre_source_from_build}/=)
endif()

if(VANDRE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VANDRE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VANDRE_FUZZ needs clang (configure with CXX=clang++-14 CC=clang-14)")
    endif()
    # An undefined operation on fuzzed input is a finding: stop there as the test build does.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# vandre_library(<name> [DEPS <libs>...]): a static library of every .cpp below src/<name>.
function(vandre_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vandre_tests(<subsystem> [DEPS <libs>...]): tests/<subsystem>/*.cpp as one GoogleTest program,
# each test registered with CTest and labelled with the subsystem.
function(vandre_tests subsystem)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(exe ${subsystem}_tests)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
        VANDRE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        VANDRE_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    gtest_discover_tests(${exe}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${subsystem})
endfunction()

# vandre_fuzz_target(<name> <source> [DEPS <libs>...]): a libFuzzer program under fuzz/.
function(vandre_fuzz_target name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} fuzz_support)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VANDRE_FUZZ_TARGETS ${name})
endfunction()
