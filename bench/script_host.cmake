# Runs the tshost binary (and python3 beside it) on scripts; the mark grid
# module is registered into a registry of the benchmark's own.
add_dependencies(bench_${name} tshost TsScannerLib)
target_link_libraries(bench_${name} PRIVATE tsplatform)
target_compile_definitions(bench_${name} PRIVATE
  TSHOST_PATH="$<TARGET_FILE:tshost>"
  TS_SCANNER_MODULE="$<TARGET_FILE:TsScannerLib>"
  PYTHON3_PATH="${Python3_EXECUTABLE}")
