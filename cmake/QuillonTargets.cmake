# Helpers shared by every folder's CMakeLists.

# Compiler warnings for our own targets; errors in CI.
function(quillon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  if(QUILLON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library made of every source below a folder (the calling one unless DIR names a subfolder;
# subfolders and files named in EXCLUDE are left out).
#   quillon_add_library(name STATIC|SHARED [DIR subdir] [EXCLUDE dir-or-file...] [LIBS lib...])
function(quillon_add_library name kind)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;LIBS" ${ARGN})
  set(root ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DIR)
    set(root ${root}/${ARG_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h ${root}/*.qrc)
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${root}/${dir}(/|$)")
  endforeach()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  quillon_warnings(${name})
endfunction()

# One QtTest executable per tests/<folder>/tst_*.cpp, each registered with CTest. The programs
# named in LOCALE_RUNS (ALL for every one) run twice more, under a German and a Chinese system
# locale, as listeners' machines do.
#   quillon_add_tests(LIBS lib... [TIMEOUT seconds] [LOCALE_RUNS ALL|tst_name...])
function(quillon_add_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LOCALE_RUNS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source IN LISTS tests)
    get_filename_component(test ${source} NAME_WE)
    add_executable(${test} ${source})
    # Test programs may build a QString from a literal; a char pointer still needs spelling out.
    target_compile_options(${test} PRIVATE -UQT_NO_CAST_FROM_ASCII)
    target_compile_definitions(${test} PRIVATE QT_RESTRICTED_CAST_FROM_ASCII)
    target_link_libraries(${test} PRIVATE ${ARG_LIBS} quillon_test_support Qt6::Test)
    quillon_warnings(${test})
    # Test coroutines take their inputs as lambda parameters named like the caller's locals.
    target_compile_options(${test} PRIVATE -Wno-shadow)
    add_test(NAME ${folder}/${test} COMMAND ${test})
    set(environment "QT_QPA_PLATFORM=offscreen;QUILLON_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QUILLON_BINARY_DIR=${CMAKE_BINARY_DIR}")
    set_tests_properties(${folder}/${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${environment}")
    if("ALL" IN_LIST ARG_LOCALE_RUNS OR test IN_LIST ARG_LOCALE_RUNS)
      # A locale run writes what it leaves (screenshots) below a folder of its own, so it never
      # overwrites the plain run's pictures.
      foreach(locale de_DE zh_CN)
        add_test(NAME ${folder}/${test}@${locale} COMMAND ${test})
        set_tests_properties(${folder}/${test}@${locale} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QUILLON_BINARY_DIR=${CMAKE_BINARY_DIR}/locale-runs/${locale};LANG=${locale}.UTF-8;LANGUAGE=;LC_ALL=")
      endforeach()
    endif()
  endforeach()
endfunction()

# One libFuzzer program per fuzz/fuzz_<name>.cpp, replayed by CTest on fuzz/corpus/<name>/.
#   quillon_add_fuzzer(name LIBS lib...)
function(quillon_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  quillon_warnings(fuzz_${name})
  add_dependencies(fuzzers fuzz_${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  add_test(NAME fuzz/${name} COMMAND fuzz_${name} -runs=0 -rss_limit_mb=2048 ${corpus})
  set_tests_properties(fuzz/${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
