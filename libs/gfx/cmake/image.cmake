# PNG building blocks take their checksums from zlib.
target_link_libraries(gfx PRIVATE dep::zlib)
