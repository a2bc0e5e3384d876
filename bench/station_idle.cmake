# tsstation scan waiting on a silent reader (tsreadersim), its CPU time read
# from /proc; the job is journaled with the station's engine beforehand.
target_link_libraries(bench_${name} PRIVATE tsstation_engine tsplatform)
target_compile_definitions(bench_${name} PRIVATE
  TSSTATION_PATH="$<TARGET_FILE:tsstation>"
  TSREADERSIM_PATH="$<TARGET_FILE:tsreadersim>"
  TS_SCANNER_MODULE="$<TARGET_FILE:TsScannerLib>"
  TS_DEXTINE_MODULE="$<TARGET_FILE:Dextine>")
add_dependencies(bench_${name} tsstation tsreadersim TsScannerLib Dextine)
