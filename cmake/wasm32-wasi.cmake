# Toolchain for the browser build: clang's wasm32-wasi target over Debian's wasi-libc and
# libc++ (packages wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32).
#   cmake -S web -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(WASI_CLANG_SUFFIX "-14" CACHE STRING "Version suffix of the clang that targets wasm32")
set(CMAKE_C_COMPILER clang${WASI_CLANG_SUFFIX})
set(CMAKE_CXX_COMPILER clang++${WASI_CLANG_SUFFIX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian puts the wasm32 headers and libraries under /usr/include and /usr/lib/wasm32-wasi.
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# The compiler checks would link a command program; the real module is a reactor.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
