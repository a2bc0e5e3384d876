target_link_libraries(bench_${name} PRIVATE readerlink_dextine readersim tsplatform)
