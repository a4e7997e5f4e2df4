// A camera of the service read by its runner: a file's pass comes out with
// its camera, its times counted from the start of reading, its record and
// a crop that decodes, also when the runner's stop ends it; a file that
// cannot be read finishes the camera with why; a stream shows on the board
// as it comes and goes and stores its pass; a stream that does not answer
// is waited for (said once, without its password) and the runner still
// stops at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "ServiceProcess.h"
#include "support/LocalPort.h"
#include "StoreTestSupport.h"
#include "cli/TimeOfDay.h"
#include "serve/CameraRunner.h"
#include "tools/SampleVideo.h"

namespace kalvero {
namespace {

using Clock = std::chrono::steady_clock;

// A sanitizer build runs several times slower than the program users get:
// its timing is left to the release build.
#ifdef KALVERO_TESTS_UNDER_SANITIZER
constexpr bool kTimingMeasured = false;
#else
constexpr bool kTimingMeasured = true;
#endif

// A folder of this test process's own, removed as it ends.
const std::string& TestFolder() {
    static const TemporaryFolder folder;
    return folder.path();
}

// The default sample (52473063 going by) in a short video, written once.
std::string SampleVideo() {
    static const std::string path = [] {
        const std::string file = TestFolder() + "/passing.avi";
        SampleOptions sample;
        sample.frames = 40;
        const std::string error = WriteSample(file, sample);
        if (!error.empty()) throw std::runtime_error(error);
        return file;
    }();
    return path;
}

// What a runner hands out: its passes and its log lines.
struct Outputs {
    std::mutex mutex;
    std::vector<StoredPass> passes;
    std::vector<std::string> lines;

    std::function<void(StoredPass)> Keep() {
        return [this](StoredPass pass) {
            std::lock_guard<std::mutex> lock(mutex);
            passes.push_back(std::move(pass));
        };
    }
    std::function<void(const std::string&)> Say() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
    }
    std::size_t LinesWith(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }
};

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

CameraConfig FileCamera(const std::string& name, const std::string& path) {
    CameraConfig camera;
    camera.name = name;
    camera.url = path;
    camera.isFile = true;
    return camera;
}

TEST(CameraRunner, AFilesPassIsHandedOutWithItsCameraTimesRecordAndCrop) {
    const std::string video = SampleVideo();
    CameraBoard board;
    Outputs out;
    const TimeOfDay before = std::chrono::system_clock::now();
    CameraRunner runner(FileCamera("archive", video), board, out.Keep(), out.Say());
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return runner.Done(); }, 120));
    runner.Join();

    ASSERT_EQ(out.passes.size(), 1u);
    const StoredPass& pass = out.passes[0];
    EXPECT_EQ(pass.camera, "archive");
    EXPECT_EQ(pass.number, "52473063");
    EXPECT_TRUE(pass.checkDigit);
    EXPECT_EQ(pass.direction, "left");
    EXPECT_GT(pass.framesRead, 0);
    EXPECT_EQ(static_cast<std::size_t>(pass.framesRead), pass.scores.size());

    const nlohmann::json record = nlohmann::json::parse(pass.record);
    EXPECT_EQ(record["file"], video);
    EXPECT_EQ(record["number"], "52473063");
    EXPECT_EQ(record["start_time"], pass.startTime);
    EXPECT_EQ(record["end_time"], pass.endTime);
    EXPECT_EQ(record["frames_read"], pass.framesRead);
    EXPECT_EQ(record["best_frame"], pass.bestFrame);
    // The file's times count from the moment its reading began: the
    // record's seconds after a start no earlier than the runner's.
    const auto start = ParseIsoUtc(pass.startTime);
    const auto end = ParseIsoUtc(pass.endTime);
    ASSERT_TRUE(start && end);
    const double startS = record["start_s"];
    const double endS = record["end_s"];
    EXPECT_GE(*start, before + std::chrono::milliseconds(static_cast<long>(startS * 1000)) -
                          std::chrono::milliseconds(1));
    EXPECT_NEAR(std::chrono::duration<double>(*end - *start).count(), endS - startS, 0.002);
    EXPECT_LE(*end, std::chrono::system_clock::now() + std::chrono::seconds(2));

    const cv::Mat crop = cv::imdecode(pass.cropPng, cv::IMREAD_COLOR);
    ASSERT_FALSE(crop.empty());
    EXPECT_GT(crop.cols, crop.rows);  // cut around an 8-digit number

    const std::vector<CameraState> states = board.Snapshot();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].isFile);
    EXPECT_TRUE(states[0].finished);
    EXPECT_FALSE(states[0].connected);
    EXPECT_EQ(states[0].framesRead, 40);
    EXPECT_GT(states[0].recognitionSeconds, 0.0);
    EXPECT_EQ(states[0].lastError, "");
    EXPECT_EQ(out.LinesWith("read to its end"), 1u);
}

TEST(CameraRunner, APassTheStopEndsIsKept) {
    // The number is read in every one of the 400 frames.
    const std::string video = TestFolder() + "/long.avi";
    SampleOptions sample;
    sample.frames = 400;
    ASSERT_EQ(WriteSample(video, sample), "");
    CameraBoard board;
    Outputs out;
    CameraRunner runner(FileCamera("archive", video), board, out.Keep(), out.Say());
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return board.Snapshot().at(0).framesRead >= 20; }, 60));
    runner.Stop();
    runner.Join();
    ASSERT_EQ(out.passes.size(), 1u);
    const int lastFrame = nlohmann::json::parse(out.passes[0].record)["last_frame"];
    EXPECT_LT(lastFrame, 400);
    EXPECT_EQ(lastFrame, board.Snapshot().at(0).framesRead);
    EXPECT_EQ(out.LinesWith("stopped"), 1u);
}

TEST(CameraRunner, AFileThatCannotBeReadFinishesTheCameraWithWhy) {
    CameraBoard board;
    Outputs out;
    const std::string missing = TestFolder() + "/absent.avi";
    CameraRunner runner(FileCamera("gone", missing), board, out.Keep(), out.Say());
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return runner.Done(); }, 30));
    runner.Join();
    const CameraState state = board.Snapshot().at(0);
    EXPECT_TRUE(state.finished);
    EXPECT_NE(state.lastError.find("absent.avi"), std::string::npos) << state.lastError;
    EXPECT_EQ(out.LinesWith("kalvero-read"), 0u);  // the reader's name is no part of the service's lines
    EXPECT_GE(out.LinesWith("stopped reading"), 1u);
    EXPECT_TRUE(out.passes.empty());
}

TEST(CameraRunner, AStreamComesAndGoesOnTheBoardAndItsPassIsKept) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
    // A carriage entering and leaving the view in four seconds, played once.
    const std::string video = TestFolder() + "/enter-leave.avi";
    ASSERT_TRUE(MakeSampleVideo(video, "--scene enter-leave --frames 100 --size 320x240 --digit-height 20"));
    CameraConfig camera;
    camera.name = "east";
    camera.url = "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/east.ts";
    const auto server = ServeOverHttp(video, camera.url, false, TestFolder() + "/ffmpeg");
    CameraBoard board;
    Outputs out;
    CameraRunner runner(camera, board, out.Keep(), out.Say());
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return board.Snapshot().at(0).connected; }, 20));
    // The stream ends with the video: the camera is then waited for.
    ASSERT_TRUE(WaitFor([&] { return out.LinesWith("disconnected") == 1; }, 30));
    const CameraState state = board.Snapshot().at(0);
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(state.finished);
    EXPECT_GT(state.framesRead, 0);
    EXPECT_EQ(state.framesPerSecond, 0.0);
    runner.Stop();
    runner.Join();
    ASSERT_EQ(out.passes.size(), 1u);
    EXPECT_EQ(out.passes[0].number, "52473063");
    EXPECT_EQ(out.passes[0].camera, "east");
    EXPECT_FALSE(out.passes[0].cropPng.empty());
    const auto connected = std::find(out.lines.begin(), out.lines.end(), "connected");
    const auto disconnected = std::find(out.lines.begin(), out.lines.end(), "disconnected");
    EXPECT_LT(connected, disconnected);
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "connected"), 1);
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "disconnected"), 1);
}

TEST(CameraRunner, AStreamThatDoesNotAnswerIsWaitedForAndStopsAtOnce) {
    CameraBoard board;
    Outputs out;
    CameraConfig camera;
    camera.name = "east";
    // A port nobody listens on: each try is refused at once.
    camera.url = "http://user:s3cret@127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/none.ts";
    CameraRunner runner(camera, board, out.Keep(), out.Say());
    runner.Start();
    // Waits of 0.5, 1 and 2 s: three tries after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_FALSE(runner.Done());
    const CameraState state = board.Snapshot().at(0);
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(state.finished);  // a stream is never given up
    EXPECT_EQ(out.LinesWith("does not answer; reconnecting"), 1u);  // said once, not at every try
    EXPECT_EQ(out.LinesWith("s3cret"), 0u);  // the address is said without its password
    EXPECT_EQ(state.url.find("s3cret"), std::string::npos);
    const auto stopAt = Clock::now();
    runner.Stop();
    runner.Join();
    if (kTimingMeasured) {
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopAt).count(), 6.0);
    }
    EXPECT_EQ(out.LinesWith("stopped"), 1u);
}

}  // namespace
}  // namespace kalvero
