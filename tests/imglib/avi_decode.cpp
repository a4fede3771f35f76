#include "tests/imglib/avi_decode.h"

#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace avitest {

namespace fs = std::filesystem;

Decoded Decode(const std::string& path)
{
    Decoded out;
    AVFormatContext* fmt = nullptr;
    const std::string url = "file:" + fs::absolute(path).string();
    if (avformat_open_input(&fmt, url.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    EXPECT_EQ(fmt->nb_streams, 1u);
    AVStream* st = fmt->streams[0];
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    out.rate = st->avg_frame_rate;
    out.stream_frames = st->nb_frames;
    out.tag = st->codecpar->codec_tag;
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    EXPECT_GE(avcodec_open2(ctx, dec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            Image im(std::uint32_t(frame->width), std::uint32_t(frame->height), 4);
            AVPixelFormat f = AVPixelFormat(frame->format);
            bool full = frame->color_range == AVCOL_RANGE_JPEG;
            if (f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P) {
                f = f == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P
                    : f == AV_PIX_FMT_YUVJ422P ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV444P;
                full = true;
            }
            SwsContext* sws = sws_getContext(frame->width, frame->height, f, frame->width, frame->height,
                                             AV_PIX_FMT_BGRA, SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
            if (full) {
                const int* k = sws_getCoefficients(SWS_CS_ITU601);
                sws_setColorspaceDetails(sws, k, 1, k, 1, 0, 1 << 16, 1 << 16);
            }
            std::uint8_t* dst[4] = {im.block, nullptr, nullptr, nullptr};
            int dst_stride[4] = {int(im.stride), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
            sws_freeContext(sws);
            out.frames.push_back(std::move(im));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        out.keys.push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
        EXPECT_GE(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        take();
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

}  // namespace avitest
