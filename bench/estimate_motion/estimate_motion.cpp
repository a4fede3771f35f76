// estimate_motion: runs the motion estimation of one tracking step from a
// reference frame to a target frame, with the reference as the key frame and
// the target the first frame after it, and prints the transformation found
// (the six numbers of the library's transformation text), the candidates and
// the time every stage took.
//
// usage: estimate_motion [options] REFERENCE TARGET MASK [MODEL [METHOD]]
//   MODEL   affine (default), translation, rigid, rigid+scale, or 0, 2, 3, 4
//   METHOD  fastest, fast, normal (default), intensive, or 0 to 3
//   --iterations N   optic-flow iterations (default 15; 0: no refinement)
//   --threads N      worker threads (default 0: one per core; 1: none)
//   --log FILE       write the estimation's progress lines to FILE

#include "imglib/gdiplus.h"
#include "imglib/image_file.h"
#include "mswin/timing.h"
#include "segm/estimate_motion.h"
#include "segm/log.h"
#include "segm/point_fit.h"
#include "pool/thread_pool.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: estimate_motion [--iterations N] [--threads N] [--log FILE] REFERENCE TARGET MASK [MODEL [METHOD]]\n"
    "  MODEL   affine (default), translation, rigid, rigid+scale, or 0, 2, 3, 4\n"
    "  METHOD  fastest, fast, normal (default), intensive, or 0 to 3\n";

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

segm::TransformClass parse_model(const std::string& s)
{
    if (s == "affine" || s == "0")
        return segm::Affine;
    if (s == "translation" || s == "2")
        return segm::Translation;
    if (s == "rigid" || s == "3")
        return segm::Rigid;
    if (s == "rigid+scale" || s == "4")
        return segm::RigidScale;
    throw usage_error("unknown motion model \"" + s + "\"");
}

segm::MotionEstimation parse_method(const std::string& s)
{
    if (s == "fastest" || s == "0")
        return segm::Fastest;
    if (s == "fast" || s == "1")
        return segm::Fast;
    if (s == "normal" || s == "2")
        return segm::Normal;
    if (s == "intensive" || s == "3")
        return segm::Intensive;
    throw usage_error("unknown estimation method \"" + s + "\"");
}

unsigned parse_count(const std::string& option, const std::string& s)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || *end || s[0] == '-' || v > 100000)
        throw usage_error(option + " wants a whole number, not \"" + s + "\"");
    return unsigned(v);
}

segm::Frame read_frame(const std::string& file)
{
    img::DefaultReader reader;
    img::ImageBuffer<img::Bgra> image;
    reader.Read(file, image);
    segm::Frame f;
    f = image;
    return f;
}

img::Bitmap read_mask(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the mask file " + file);
    img::Bitmap mask;
    img::ReadMask(in, mask);
    return mask;
}

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

// Every node below the given one: wall-clock and thread CPU seconds of the
// node with its children and of the node alone, and its calls.
void print_node(const mswin::timing_node& n, int depth, double frequency)
{
    for (const auto& [name, child] : n.children) {
        std::cout << std::string(std::size_t(2 * depth), ' ') << std::left
                  << std::setw(std::max(1, 44 - 2 * depth)) << name << std::right << std::setw(6) << child->calls_count
                  << std::fixed << std::setprecision(4) << std::setw(10) << double(child->subtree_count) / frequency
                  << std::setw(10) << double(child->node_count) / frequency << std::setw(10)
                  << double(child->subtree_time) * 1e-7 << "\n";
        std::cout.unsetf(std::ios::floatfield);
        print_node(*child, depth + 1, frequency);
    }
}

int run(int argc, char** argv)
{
    std::vector<std::string> args;
    unsigned iterations = 15, threads = 0;
    std::string log_file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--iterations" || a == "--threads" || a == "--log") {
            if (i + 1 >= argc)
                throw usage_error(a + " wants a value");
            const std::string v = argv[++i];
            if (a == "--iterations")
                iterations = parse_count(a, v);
            else if (a == "--threads")
                threads = parse_count(a, v);
            else
                log_file = v;
        } else if (a.size() > 1 && a[0] == '-') {
            throw usage_error("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() < 3 || args.size() > 5)
        throw usage_error("three to five arguments expected");

    segm::TrackingParams params;
    params.MotionModel = args.size() > 3 ? parse_model(args[3]) : segm::Affine;
    params.MotionEstimation = args.size() > 4 ? parse_method(args[4]) : segm::Normal;
    params.OpticFlowIterations = int(iterations);

    segm::Frame reference = read_frame(args[0]);
    segm::Frame target = read_frame(args[1]);
    const img::Bitmap mask = read_mask(args[2]);
    if (reference.width != target.width || reference.height != target.height)
        throw std::runtime_error("the reference frame (" + std::to_string(reference.width) + " x " +
                                 std::to_string(reference.height) + ") and the target frame (" +
                                 std::to_string(target.width) + " x " + std::to_string(target.height) +
                                 ") differ in size");

    NullBuffer null_buffer;
    std::ostream null_stream(&null_buffer);
    std::ofstream log_out;
    if (!log_file.empty()) {
        log_out.open(log_file);
        if (!log_out)
            throw std::runtime_error("cannot write the log file " + log_file);
    }
    segm::LogRedirect redirect(log_file.empty() ? null_stream : log_out);

    std::unique_ptr<pool::ThreadPool> pool;
    if (threads != 1)
        pool = std::make_unique<pool::ThreadPool>(threads);
    mswin::timing_tree tree;
    segm::ReferenceMotion motion(pool.get());
    bool prepared;
    {
        mswin::timing_scope scope(tree, "key frame preparing");
        prepared = motion.Prepare(reference, mask, params, true, &tree);
    }
    if (!prepared)
        throw std::runtime_error("Mask became singular: the mask leaves no pixel to track on the reference frame");
    segm::MotionResult r;
    {
        mswin::timing_scope scope(tree, "tracking step");
        r = motion.Track(target, types::affine::identity(), 1, &tree);
    }

    std::cout << std::setprecision(9) << r.transform << "\n";
    std::cout << std::setprecision(6);
    std::cout << "discrepancy " << r.discrepancy << " (" << (r.from_segments ? "segments transform" : "prediction")
              << (r.strange ? ", strange" : "") << ")\n";
    std::cout << "prediction " << r.prediction << " discrepancy " << r.prediction_discrepancy
              << (r.prediction_refined ? " (refined)" : "") << "\n";
    if (r.have_segments)
        std::cout << "segments   " << r.segments << " discrepancy " << r.segments_discrepancy
                  << (r.segments_refined ? " (refined)" : "") << "\n";
    else
        std::cout << "segments   none\n";
    std::cout << "threads " << (pool ? pool->size() : 1u) << ", samples "
              << (motion.HasRefiner() ? motion.Refiner()->sample_count() : 0u) << "\n";
    std::cout << "\n" << std::left << std::setw(44) << "stage" << std::right << std::setw(6) << "calls"
              << std::setw(10) << "wall s" << std::setw(10) << "own s" << std::setw(10) << "cpu s"
              << "\n";
    print_node(*tree.root, 0, double(mswin::counter_frequency()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const usage_error& e) {
        std::cerr << "estimate_motion: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "estimate_motion: " << e.what() << "\n";
        return 1;
    }
}
