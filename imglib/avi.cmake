# FFmpeg for the AVI writer and its compressors (unless the library already
# links it).
if(NOT TARGET PkgConfig::SV_FFMPEG)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
    target_link_libraries(sv_img PRIVATE PkgConfig::FFMPEG)
endif()
