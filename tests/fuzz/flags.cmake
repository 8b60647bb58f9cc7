# The fuzz build (-DDAWNDUSK_FUZZ=ON, which tests/fuzz/run drives): all
# code under ASan and UBSan with libFuzzer's coverage, optimised as the
# program is but with its asserts. The standard library's functions stay
# out of the coverage (coverage_ignore.txt says why).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
# Clang leaves the ignore list out of an object's dependencies, so the
# build uses a copy named by its contents: a changed list is a changed flag,
# and every object is compiled again.
file(SHA1 ${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt dawndusk_ignore_hash)
string(SUBSTRING ${dawndusk_ignore_hash} 0 12 dawndusk_ignore_hash)
set(DAWNDUSK_COVERAGE_IGNORE ${CMAKE_BINARY_DIR}/coverage_ignore-${dawndusk_ignore_hash}.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt ${DAWNDUSK_COVERAGE_IGNORE} COPYONLY)
add_compile_options(-g -O2 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fsanitize-coverage-ignorelist=${DAWNDUSK_COVERAGE_IGNORE})
add_link_options(-fsanitize=address,undefined)
