// AVI writer and compressors: files written through each kind of compressor are
// read back with FFmpeg's own demuxer and decoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <csignal>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "imglib/avi.h"
#include "tests/imglib/avi_decode.h"
#include "tests/imglib/test_util.h"

namespace {

namespace avi = img::avi;
namespace fs = std::filesystem;
using img::Bgra;
using Image = img::ImageBuffer<Bgra>;

const std::vector<avi::compressor_info>& Compressors64x48()
{
    static const std::vector<avi::compressor_info> list = [] {
        std::vector<avi::compressor_info> l;
        avi::enumerate_compressors(l, 64, 48);
        return l;
    }();
    return list;
}

const avi::compressor_info* Find(const std::string& code)
{
    for (const auto& c : Compressors64x48())
        if (c.code == code)
            return &c;
    return nullptr;
}

using avitest::Decode;
using avitest::Decoded;

// Frame k: noise for lossless codecs, a moving smooth picture for lossy ones.
Image Frame(std::uint32_t w, std::uint32_t h, unsigned k, bool noise, bool topdown = true)
{
    if (noise)
        return imgtest::Pattern(w, h, 4, topdown, k + 1);
    Image s = imgtest::Smooth(w + 50, h);
    Image im;
    im.SetTopDown(topdown);
    im.Resize(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = s.rows[y][x + k % 50];
    return im;
}

double MeanError(const Image& a, const Image& b)
{
    double sum = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const Bgra p = a.rows[y][x], q = b.rows[y][x];
            sum += std::abs(p.b - q.b) + std::abs(p.g - q.g) + std::abs(p.r - q.r);
        }
    return sum / (3.0 * a.width * a.height);
}

std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

struct RoundTrip {
    const char* code;
    bool alpha;
    std::uint32_t rate, scale;
};

class AviRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AviRoundTrip, DecodesBackToTheFramesWritten)
{
    const RoundTrip p = GetParam();
    const avi::compressor_info* info = Find(p.code);
    ASSERT_NE(info, nullptr) << p.code << " is not installed";
    constexpr std::uint32_t w = 64, h = 48;
    constexpr unsigned count = 50;
    imgtest::TempDir dir(std::string("avi_rt_") + p.code);
    const std::string file = dir.file("out.avi");

    avi::compressor c;
    c.open(*info);
    std::vector<Image> written;
    {
        avi::writer wr(c, file, avi::frame_format{int(w), int(h), p.rate, p.scale, p.alpha});
        EXPECT_EQ(wr.format().alpha, p.alpha && info->accepts_32bit);
        for (unsigned k = 0; k < count; ++k) {
            // Both orientations of the source block reach the file the same way.
            written.push_back(Frame(w, h, k, info->lossless, k % 2 == 0));
            wr.write(written.back());
        }
        EXPECT_EQ(wr.frame_count(), count);
        EXPECT_FALSE(fs::exists(file)) << "visible before it is complete";
        wr.close();
    }
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"out.avi"});

    const Decoded d = Decode(file);
    EXPECT_EQ(d.width, int(w));
    EXPECT_EQ(d.height, int(h));
    EXPECT_EQ(d.rate.num * std::int64_t(p.scale), d.rate.den * std::int64_t(p.rate));
    EXPECT_EQ(d.stream_frames, count);
    EXPECT_EQ(d.tag, info->code == avi::uncompressed_code ? 0u : info->handler);
    ASSERT_EQ(d.frames.size(), count);
    ASSERT_EQ(d.keys.size(), count);
    EXPECT_TRUE(d.keys[0]);
    if (!info->temporal) {
        EXPECT_EQ(std::count(d.keys.begin(), d.keys.end(), true), long(count));
    }
    const bool alpha_kept = p.alpha && info->accepts_32bit;
    for (unsigned k = 0; k < count; ++k) {
        if (info->lossless) {
            EXPECT_EQ(imgtest::Mismatches(d.frames[k], written[k], 0, alpha_kept), 0u) << "frame " << k;
        } else {
            EXPECT_LT(MeanError(d.frames[k], written[k]), 12.0) << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compressors, AviRoundTrip,
                         ::testing::Values(RoundTrip{"uncompressed", false, 25, 1},
                                           RoundTrip{"uncompressed", true, 30000, 1001},
                                           RoundTrip{"ffv1", true, 25, 1}, RoundTrip{"ffv1", false, 24, 1},
                                           RoundTrip{"mjpeg", false, 25, 1}, RoundTrip{"mpeg4", false, 30000, 1001},
                                           RoundTrip{"zmbv", false, 15, 2}),
                         [](const auto& i) {
                             return std::string(i.param.code) + (i.param.alpha ? "_alpha" : "_24bit");
                         });

TEST(AviWriter, UncompressedRowsArePaddedAndBottomUp)
{
    // 33 * 3 bytes need a pad byte per row; both orientations of the source.
    for (const bool topdown : {true, false}) {
        imgtest::TempDir dir("avi_pad");
        avi::compressor c;
        c.open(*Find(avi::uncompressed_code));
        const Image a = imgtest::Pattern(33, 7, 4, topdown, 3), b = imgtest::Pattern(33, 7, 1, topdown, 4);
        {
            avi::writer wr(c, dir.file("p.avi"), avi::frame_format{33, 7, 25, 1, false});
            wr.write(a);
            wr.write(b);
        } // the destructor finishes the file
        const Decoded d = Decode(dir.file("p.avi"));
        ASSERT_EQ(d.frames.size(), 2u);
        EXPECT_EQ(imgtest::Mismatches(d.frames[0], a, 0, false), 0u);
        EXPECT_EQ(imgtest::Mismatches(d.frames[1], b, 0, false), 0u);
    }
}

TEST(AviWriter, HeaderAndStride)
{
    avi::bitmap_info_header hdr;
    avi::fill_bitmap_header(avi::frame_format{1, 5, 25, 1, false}, hdr);
    EXPECT_EQ(hdr.biSize, 40u);
    EXPECT_EQ(hdr.biWidth, 1);
    EXPECT_EQ(hdr.biHeight, 5);
    EXPECT_EQ(hdr.biPlanes, 1);
    EXPECT_EQ(hdr.biBitCount, 24);
    EXPECT_EQ(avi::row_stride(avi::frame_format{1, 5, 25, 1, false}), 4u);
    EXPECT_EQ(avi::row_stride(avi::frame_format{5, 5, 25, 1, false}), 16u);
    EXPECT_EQ(avi::row_stride(avi::frame_format{5, 5, 25, 1, true}), 20u);
    avi::fill_bitmap_header(avi::frame_format{3, 2, 25, 1, true}, hdr);
    EXPECT_EQ(hdr.biBitCount, 32);
}

TEST(AviWriter, AlphaFollowsWhatTheCompressorStores)
{
    const avi::compressor_info* zmbv = Find("zmbv"); // 24-bit only
    ASSERT_NE(zmbv, nullptr);
    EXPECT_TRUE(zmbv->accepts_24bit);
    EXPECT_FALSE(zmbv->accepts_32bit);
    imgtest::TempDir dir("avi_alpha");
    avi::compressor c;
    c.open(*zmbv);
    avi::writer wr(c, dir.file("a.avi"), avi::frame_format{64, 48, 25, 1, true});
    EXPECT_FALSE(wr.format().alpha);
    for (const auto& i : Compressors64x48())
        if (!i.accepts_24bit) { // e.g. a YUVA-only codec: takes alpha even when not asked
            avi::compressor c2;
            c2.open(i);
            avi::writer w2(c2, dir.file("b.avi"), avi::frame_format{64, 48, 25, 1, false});
            EXPECT_TRUE(w2.format().alpha) << i.code;
        }
}

TEST(AviWriter, NameIsAlwaysAFileNeverAProtocol)
{
    imgtest::TempDir dir("avi_proto");
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    {
        avi::compressor c;
        c.open(*Find(avi::uncompressed_code));
        avi::writer wr(c, "pipe:x.avi", avi::frame_format{8, 8, 25, 1, false});
        wr.write(imgtest::Pattern(8, 8));
        wr.close();
    }
    fs::current_path(old);
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"pipe:x.avi"});
    EXPECT_EQ(Decode(dir.file("pipe:x.avi")).frames.size(), 1u);
}

TEST(AviWriter, FailuresLeaveNoFileAndKeepAnExistingOne)
{
    imgtest::TempDir dir("avi_fail");
    avi::compressor raw;
    raw.open(*Find(avi::uncompressed_code));
    const avi::frame_format f{16, 16, 25, 1, false};

    struct Case {
        const char* what;
        std::string file;
        avi::frame_format format;
        const char* text;
    } const cases[] = {
        {"missing folder", dir.file("no/such/x.avi"), f, avi::text_file_open},
        {"a folder", dir.path().string(), f, avi::text_file_open},
        {"empty name", "", f, avi::text_file_open},
        {"zero rate", dir.file("r.avi"), avi::frame_format{16, 16, 0, 1, false}, avi::text_stream_create},
        {"zero size", dir.file("s.avi"), avi::frame_format{0, 16, 25, 1, false}, avi::text_begin},
    };
    for (const Case& k : cases) {
        try {
            avi::writer wr(raw, k.file, k.format);
            ADD_FAILURE() << k.what << ": no error";
        } catch (const avi::exception& e) {
            EXPECT_STREQ(e.what(), k.text) << k.what;
        }
    }
    EXPECT_TRUE(FilesIn(dir.path()).empty());

    // An encoder that refuses the real size (H.261 takes only CIF and QCIF)
    // leaves an existing file of that name alone.
    imgtest::WriteBytes(dir.file("keep.avi"), "old contents");
    avi::compressor_info h261;
    h261.code = "h261";
    h261.accepts_24bit = true;
    avi::compressor c;
    try {
        c.open(h261);
    } catch (const avi::exception&) {
        GTEST_SKIP() << "no H.261 encoder";
    }
    try {
        avi::writer wr(c, dir.file("keep.avi"), f);
        ADD_FAILURE() << "H.261 took 16x16";
    } catch (const avi::exception& e) {
        EXPECT_STREQ(e.what(), avi::text_begin);
    }
    EXPECT_EQ(imgtest::ReadBytes(dir.file("keep.avi")), "old contents");
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"keep.avi"});
}

// A file that cannot grow (a full disk, here a file size limit) ends the file:
// the half-written file goes, later writes fail again, close says nothing new.
TEST(AviWriter, WriteFailureRemovesTheFile)
{
    imgtest::TempDir dir("avi_full");
    avi::compressor c;
    c.open(*Find(avi::uncompressed_code));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    unsigned written = 0;
    {
        avi::writer wr(c, dir.file("full.avi"), avi::frame_format{64, 48, 25, 1, false});
        try {
            for (; written < 100; ++written)
                wr.write(imgtest::Pattern(64, 48));
        } catch (const avi::exception& e) {
            error = e.what();
            EXPECT_FALSE(e.reason().empty());
        }
        EXPECT_TRUE(FilesIn(dir.path()).empty()) << "the partial file stays";
        EXPECT_THROW(wr.write(imgtest::Pattern(64, 48)), avi::exception);
        EXPECT_NO_THROW(wr.close());
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, avi::text_stream_write);
    EXPECT_LT(written, 100u);
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(AviWriter, WrongFrameSizeIsRefusedAndWritingGoesOn)
{
    imgtest::TempDir dir("avi_size");
    avi::compressor c;
    c.open(*Find("ffv1"));
    avi::writer wr(c, dir.file("s.avi"), avi::frame_format{16, 16, 25, 1, false});
    wr.write(imgtest::Pattern(16, 16));
    try {
        wr.write(imgtest::Pattern(16, 15));
        ADD_FAILURE() << "no error";
    } catch (const avi::exception& e) {
        EXPECT_STREQ(e.what(), avi::text_compress);
    }
    EXPECT_EQ(wr.frame_count(), 1u);
    wr.write(imgtest::Pattern(16, 16));
    wr.close();
    EXPECT_FALSE(wr.is_open());
    EXPECT_EQ(Decode(dir.file("s.avi")).frames.size(), 2u);
    EXPECT_THROW(wr.write(imgtest::Pattern(16, 16)), avi::exception); // closed
}

TEST(AviCompressors, ListAtTheRealSize)
{
    const auto& list = Compressors64x48();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].code, avi::uncompressed_code);
    std::set<std::string> codes;
    for (const auto& i : list) {
        EXPECT_TRUE(codes.insert(i.code).second) << "duplicate " << i.code;
        EXPECT_TRUE(i.accepts_24bit || i.accepts_32bit) << i.code;
        EXPECT_FALSE(i.name.empty());
        EXPECT_NE(i.handler, 0u) << i.code;
    }
    for (const char* needed : {"ffv1", "mjpeg", "mpeg4", "zmbv"})
        EXPECT_TRUE(codes.count(needed)) << needed;
    const avi::compressor_info* ffv1 = Find("ffv1");
    EXPECT_TRUE(ffv1->lossless && ffv1->accepts_32bit && ffv1->accepts_24bit);
    const avi::compressor_info* mjpeg = Find("mjpeg");
    EXPECT_TRUE(!mjpeg->temporal && !mjpeg->lossless && mjpeg->quality);
    EXPECT_EQ(ffv1->handler, avi::fourcc('F', 'F', 'V', '1'));
    const avi::compressor_info* mpeg4 = Find("mpeg4");
    EXPECT_TRUE(mpeg4->temporal && !mpeg4->lossless && mpeg4->quality && mpeg4->has_configuration);

    // H.261 codes only 176x144 and 352x288: asked at the real size it is
    // listed at one and not at the other.
    std::vector<avi::compressor_info> cif;
    avi::enumerate_compressors(cif, 176, 144);
    const bool at_cif = std::any_of(cif.begin(), cif.end(), [](const auto& i) { return i.code == "h261"; });
    if (at_cif) {
        EXPECT_EQ(Find("h261"), nullptr);
    }
    std::vector<avi::compressor_info> none;
    avi::enumerate_compressors(none, 0, 10);
    EXPECT_TRUE(none.empty());
}

TEST(AviCompressors, OpenRefusesWhatIsNotAnAviEncoder)
{
    avi::compressor c;
    for (const char* code : {"nonexistent", "rawvideo", "png_decoder", ""}) {
        avi::compressor_info i;
        i.code = code;
        try {
            c.open(i);
            ADD_FAILURE() << code;
        } catch (const avi::exception& e) {
            EXPECT_STREQ(e.what(), avi::text_open_compressor);
        }
        EXPECT_FALSE(c.is_open());
    }
    std::vector<std::uint8_t> state;
    try {
        c.get_state(state);
        ADD_FAILURE() << "closed compressor gave a state";
    } catch (const avi::exception& e) {
        EXPECT_STREQ(e.what(), avi::text_get_state);
    }
}

std::string ValueOf(const avi::compressor& c, const std::string& name)
{
    for (const auto& o : c.configuration())
        if (o.name == name)
            return o.value;
    return "<absent>";
}

TEST(AviCompressors, StateRoundTrips)
{
    avi::compressor c;
    c.open(*Find("mpeg4"));
    std::vector<std::uint8_t> state;
    c.get_state(state);
    EXPECT_TRUE(state.empty()) << "defaults need no state";
    const auto config = c.configuration();
    const auto g = std::find_if(config.begin(), config.end(), [](const auto& o) { return o.name == "g"; });
    ASSERT_NE(g, config.end());
    EXPECT_EQ(g->type, avi::option_info::kind::integer);
    EXPECT_LT(g->minimum, g->maximum);
    c.set_option("g", "5");
    c.set_option("qscale", "3");
    c.get_state(state);
    ASSERT_FALSE(state.empty());

    avi::compressor d;
    d.open(*Find("mpeg4"));
    EXPECT_TRUE(d.set_state(state));
    EXPECT_EQ(ValueOf(d, "g"), "5");
    EXPECT_EQ(ValueOf(d, "qscale"), "3");
    std::vector<std::uint8_t> again;
    d.get_state(again);
    EXPECT_EQ(again, state);

    // The options reach the encoder: key frames every 5 frames.
    imgtest::TempDir dir("avi_state");
    {
        avi::writer wr(d, dir.file("g.avi"), avi::frame_format{64, 48, 25, 1, false});
        for (unsigned k = 0; k < 20; ++k)
            wr.write(Frame(64, 48, k, false));
        wr.close();
    }
    const Decoded dec = Decode(dir.file("g.avi"));
    ASSERT_EQ(dec.keys.size(), 20u);
    for (unsigned k = 0; k < 20; ++k)
        EXPECT_EQ(dec.keys[k], k % 5 == 0) << k;

    EXPECT_TRUE(d.set_state({}));
    EXPECT_EQ(ValueOf(d, "g"), g->default_value);
    d.get_state(again);
    EXPECT_TRUE(again.empty());
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AviCompressors, StateNamingAnythingElseIsIgnored)
{
    avi::compressor c;
    c.open(*Find("mpeg4"));
    c.set_option("g", "7");
    std::vector<std::uint8_t> good;
    c.get_state(good);
    const std::string base(good.begin(), good.end());
    const std::string header = base.substr(0, base.find("g=7"));

    const std::string bad_states[] = {
        header + "g=9\nno_such_option=1\n",  // unknown option: nothing applied
        header + "g=9\nflags=+pass1\n",      // a generic option not offered (two-pass stats file)
        header + "g=9\nqscale=99\n",         // out of range
        header + "g=9\ng=10\n",              // twice
        header + "g=9",                      // cut short
        header + "g=9\nnonsense\n",          // no value
        "SorvaneAviState 1\nencoder=ffv1\ng=9\n", // another compressor's
        "garbage",
    };
    for (const std::string& s : bad_states) {
        EXPECT_FALSE(c.set_state(Bytes(s))) << s;
        EXPECT_EQ(ValueOf(c, "g"), "7") << s;
    }
    EXPECT_TRUE(c.set_state(Bytes(header + "g=9\n")));
    EXPECT_EQ(ValueOf(c, "g"), "9");

    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"no_such_option", "1"}, {"g", "x"}, {"g", "1\n2"}, {"qscale", "32"}}) {
        try {
            c.set_option(name, value);
            ADD_FAILURE() << name << "=" << value;
        } catch (const avi::exception& e) {
            EXPECT_STREQ(e.what(), avi::text_option);
        }
    }

    // Options that can name a file are never offered, so no state can set them.
    for (const auto& i : Compressors64x48()) {
        avi::compressor k;
        k.open(i);
        for (const auto& o : k.configuration()) {
            EXPECT_TRUE(o.type != avi::option_info::kind::text || o.name == "preset" || o.name == "tune" ||
                        o.name == "profile" || o.name == "level")
                << i.code << " offers " << o.name;
            EXPECT_NE(o.name, "stats") << i.code;
            EXPECT_NE(o.name, "passlogfile") << i.code;
        }
    }
}

} // namespace
