# The libraries that tools/setup installed or built, as deps::* targets.

set(deps ${PROJECT_SOURCE_DIR}/build/deps)
if(WIN32)
    set(built ${deps}/windows)
else()
    set(built ${deps}/linux)
endif()
if(NOT EXISTS ${built}/.complete)
    message(FATAL_ERROR "The dependencies are missing: run ./dev build")
endif()

find_package(Threads REQUIRED)

function(qn_dependency name)
    add_library(deps::${name} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(deps::${name} INTERFACE ${ARGN})
    target_include_directories(deps::${name} INTERFACE ${deps}/headers/include ${built}/include)
endfunction()

if(WIN32)
    link_directories(${built}/lib)
    qn_dependency(headers ws2_32 mswsock winmm)
    qn_dependency(gnutls gnutls hogweed nettle gmp crypt32 ncrypt bcrypt advapi32 ws2_32)
    qn_dependency(sodium sodium ssp)
    qn_dependency(opus opus ssp)
else()
    qn_dependency(headers)
    qn_dependency(gnutls gnutls)
    qn_dependency(sodium sodium)
    qn_dependency(opus opus)
endif()
qn_dependency(ngtcp2 ${built}/lib/libngtcp2_crypto_gnutls.a ${built}/lib/libngtcp2.a deps::gnutls)

# Without ASIO_HAS_THREADS, Asio silently builds without threads for Windows.
target_compile_definitions(deps::headers INTERFACE ASIO_HAS_THREADS ASIO_NO_DEPRECATED)
if(WIN32)
    # Left to itself it picks a kind of thread by what each file included before it, and the linker mixes the two.
    target_compile_definitions(deps::headers INTERFACE ASIO_HAS_PTHREADS)
endif()
target_compile_definitions(deps::ngtcp2 INTERFACE NGTCP2_STATICLIB)
target_compile_definitions(deps::sodium INTERFACE SODIUM_STATIC)

# Header-only, fmt would add half again to the time that each file takes to compile.
add_library(fmt STATIC ${deps}/headers/src/format.cc)
target_include_directories(fmt SYSTEM PRIVATE ${deps}/headers/include)
target_compile_options(fmt PRIVATE -w)
target_link_libraries(deps::headers INTERFACE fmt)

add_library(gtest STATIC EXCLUDE_FROM_ALL /usr/src/googletest/googletest/src/gtest-all.cc)
target_include_directories(gtest SYSTEM PUBLIC /usr/src/googletest/googletest/include
                                        PRIVATE /usr/src/googletest/googletest)
target_compile_options(gtest PRIVATE -w)
target_link_libraries(gtest PUBLIC Threads::Threads)
