# tsquizd processes on SQLite and on a private PostgreSQL cluster, driven by
# raw SOAP clients on loopback.
target_link_libraries(bench_${name} PRIVATE tsquizservice tstestsupport)
add_dependencies(bench_${name} tsquizd)
