# How a folder becomes a library or a test program.

# The sources under `folder` that belong to this system: *_posix.cpp to Linux, *_windows.cpp to Windows.
function(qn_sources result folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${folder}/*.cpp ${folder}/*.c)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.c(pp)?$")
    else()
        list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.c(pp)?$")
    endif()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# qn_add_library(name folder [PUBLIC libraries...] [PRIVATE libraries...])
function(qn_add_library name folder)
    qn_sources(sources ${folder})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} ${ARGN})
endfunction()

# qn_add_tests(name [LINK libraries...] [WRAPPER command...])
# One program from the sources in the current folder. It is one CTest test, since Wine takes a while to start.
# A wrapper sets up what the tests need and then runs the command that follows its own arguments.
function(qn_add_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;WRAPPER")
    qn_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${arg_LINK} qn_test_support)
    add_test(NAME ${name} COMMAND ${arg_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}_tests>
                                  --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
