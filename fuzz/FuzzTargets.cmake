# vorlint_add_fuzz_target(<name> SOURCES <files...> LIBRARIES <targets...>)
#
# Declares one fuzz target: a file defining LLVMFuzzerTestOneInput. It is
# built one of two ways, depending on VORLINT_FUZZ:
#
# - ON (the `fuzz` preset, clang): vorlint_fuzz_<name>, a libFuzzer program
#   with AddressSanitizer and UndefinedBehaviorSanitizer; the libraries it
#   links are instrumented for coverage. fuzz/run.sh builds the target
#   `vorlint_fuzz` (all of them) and runs each.
# - OFF: vorlint_fuzz_regression_<name>, the same entry point driven by
#   fuzz/RegressionMain.cpp, registered as the test fuzz_regression.<name>.
#   It replays every file in fuzz/regressions/<name>/, so that a finding,
#   once saved there, stays fixed in every build (the sanitizer preset
#   included).
#
# So each target is declared twice: in fuzz/CMakeLists.txt (libFuzzer build)
# and in the tests folder of its layer (regression build). Extra libFuzzer
# flags for a target (-max_len=...) go on one line in fuzz/<name>.options.
function(vorlint_add_fuzz_target name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
  if(VORLINT_FUZZ)
    set(exe vorlint_fuzz_${name})
    add_executable(${exe} ${arg_SOURCES})
    target_compile_options(${exe} PRIVATE ${VORLINT_FUZZ_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    foreach(library ${arg_LIBRARIES})
      get_target_property(instrumented ${library} VORLINT_FUZZ_INSTRUMENTED)
      if(NOT instrumented)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                               -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        set_target_properties(${library} PROPERTIES VORLINT_FUZZ_INSTRUMENTED ON)
      endif()
    endforeach()
    add_dependencies(vorlint_fuzz ${exe})
  else()
    set(exe vorlint_fuzz_regression_${name})
    add_executable(${exe} ${arg_SOURCES} ${fuzz_dir}/RegressionMain.cpp)
    add_test(NAME fuzz_regression.${name} COMMAND ${exe} ${fuzz_dir}/regressions/${name})
  endif()
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${exe} PRIVATE ${arg_LIBRARIES} vorlint_warnings)
endfunction()

set(VORLINT_FUZZ_SANITIZE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
