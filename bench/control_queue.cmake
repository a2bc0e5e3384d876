target_link_libraries(bench_${name} PRIVATE tsplatform typelib_TsTestControl)
target_compile_definitions(bench_${name} PRIVATE TS_TEST_CONTROL_MODULE="$<TARGET_FILE:TsTestControlModule>")
add_dependencies(bench_${name} TsTestControlModule)
