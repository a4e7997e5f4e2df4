// How the service stores its passes: the stored form of a reader's pass
// (times, record, crop colours, no password), and the queue that stores
// them in order and keeps them while the store fails.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "MemoryPassStore.h"
#include "serve/StoringPassWriter.h"
#include "serve/StoringQueue.h"

namespace kalvero {
namespace {

using namespace std::chrono_literals;

CarriagePass SomePass() {
    CarriagePass pass;
    pass.file = "ignored";
    pass.number = "52473063";
    pass.checkDigit = true;
    pass.firstFrame = 11;
    pass.lastFrame = 30;
    pass.startSeconds = 0.4;
    pass.endSeconds = 1.2;
    pass.scores = {{11, 0.9f}, {12, 0.95f}};
    pass.bestScore = 0.95f;
    pass.bestFrame = 12;
    pass.direction = TravelDirection::Right;
    return pass;
}

CameraConfig Camera(const std::string& url, bool isFile) {
    CameraConfig camera;
    camera.name = "east";
    camera.url = url;
    camera.isFile = isFile;
    return camera;
}

TEST(StoredPassOfAPass, AFilesTimesCountFromTheStartOfReading) {
    const TimeOfDay readStart = *ParseIsoUtc("2026-12-08T12:00:00.000Z");
    const StoredPass stored = ToStoredPass(SomePass(), Camera("/videos/a.avi", true), readStart);
    EXPECT_EQ(stored.startTime, "2026-12-08T12:00:00.400Z");
    EXPECT_EQ(stored.endTime, "2026-12-08T12:00:01.200Z");
    const nlohmann::json record = nlohmann::json::parse(stored.record);
    EXPECT_EQ(record["start_time"], stored.startTime);
    EXPECT_EQ(record["end_time"], stored.endTime);
    EXPECT_EQ(record["file"], "/videos/a.avi");
    EXPECT_EQ(stored.camera, "east");
    EXPECT_EQ(stored.framesRead, 2);
    EXPECT_EQ(stored.direction, "right");
    EXPECT_EQ(stored.bestFrame, 12);
    EXPECT_FLOAT_EQ(static_cast<float>(stored.bestScore), 0.95f);
    EXPECT_TRUE(stored.cropPng.empty());  // no picture kept, no crop
}

TEST(StoredPassOfAPass, AStreamsTimesAreItsFramesArrivalsAndItsPasswordStaysOut) {
    CarriagePass pass = SomePass();
    pass.startTime = *ParseIsoUtc("2026-12-08T08:30:00.250Z");
    pass.endTime = *ParseIsoUtc("2026-12-08T08:30:02.000Z");
    const StoredPass stored = ToStoredPass(pass, Camera("rtsp://admin:hunter2@cam-east:554/s1", false), {});
    EXPECT_EQ(stored.startTime, "2026-12-08T08:30:00.250Z");
    EXPECT_EQ(stored.endTime, "2026-12-08T08:30:02.000Z");
    EXPECT_EQ(stored.record.find("hunter2"), std::string::npos) << stored.record;
    EXPECT_EQ(nlohmann::json::parse(stored.record)["file"], "rtsp://cam-east:554/s1");
}

TEST(StoredPassOfAPass, TheCropKeepsItsColours) {
    CarriagePass pass = SomePass();
    pass.bestCrop = cv::Mat(6, 20, CV_8UC3, cv::Scalar(255, 0, 0));  // red, in RGB order
    const StoredPass stored = ToStoredPass(pass, Camera("/a.avi", true), std::chrono::system_clock::now());
    const cv::Mat png = cv::imdecode(stored.cropPng, cv::IMREAD_COLOR);  // BGR
    ASSERT_EQ(png.size(), cv::Size(20, 6));
    EXPECT_EQ(png.at<cv::Vec3b>(3, 10), cv::Vec3b(0, 0, 255));
}

// A store that refuses writes while told to.
class FailingStore : public MemoryPassStore {
public:
    long long AddPass(const StoredPass& pass, const std::vector<std::string>& webhooks) override {
        ++tries;
        if (failing) throw StoreError("database or disk is full");
        return MemoryPassStore::AddPass(pass, webhooks);
    }
    std::atomic<bool> failing{false};
    std::atomic<int> tries{0};
};

struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&, const std::string&)> Say() {
        return [this](const std::string& source, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(source + ": " + line);
        };
    }
    int With(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }
};

StoredPass Numbered(const std::string& number) {
    StoredPass pass;
    pass.camera = "east";
    pass.number = number;
    pass.startTime = "2026-12-08T12:00:00.000Z";
    pass.record = "{\"number\": \"" + number + "\"}";
    return pass;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(StoringQueue, StoresEachPassWithItsWebhooksAndSaysSo) {
    MemoryPassStore store;
    Log log;
    std::atomic<int> announced{0};
    StoringQueue queue(store, {"http://a/in", "http://b/in"}, log.Say(), [&](const StoredPass& pass) {
        EXPECT_GT(pass.id, 0);
        ++announced;
    });
    queue.Start();
    queue.Add(Numbered("52473063"));
    ASSERT_TRUE(WaitFor([&] { return announced == 1; }));
    EXPECT_EQ(store.OutboxLength(), 2);
    EXPECT_EQ(log.With("east: pass 52473063 stored (id 1)"), 1);
    EXPECT_EQ(queue.Stop(), 0u);
}

TEST(StoringQueue, PassesWaitInOrderWhileTheStoreFailsAndAreStoredWhenItWorksAgain) {
    FailingStore store;
    store.failing = true;
    Log log;
    StoringQueue queue(store, {}, log.Say(), nullptr, 50ms);
    const std::vector<std::string> numbers = {"11111116", "22222222", "33333335"};
    for (const std::string& number : numbers) queue.Add(Numbered(number));
    queue.Start();
    ASSERT_TRUE(WaitFor([&] { return store.tries >= 4; }));  // tried again, not once
    EXPECT_EQ(queue.Waiting(), 3u);
    EXPECT_EQ(log.With("store: cannot store passes: database or disk is full; 3 kept in memory"), 1);
    EXPECT_EQ(log.With("cannot store"), 1);  // the outage is said once

    store.failing = false;
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 0; }));
    PassQuery all;
    std::vector<StoredPass> stored = store.FindPasses(all);
    ASSERT_EQ(stored.size(), 3u);
    std::sort(stored.begin(), stored.end(), [](const StoredPass& a, const StoredPass& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(stored[i].number, numbers[i]);
    EXPECT_EQ(log.With("storing again"), 1);
    EXPECT_EQ(queue.Stop(), 0u);
}

TEST(StoringQueue, StoppingTriesOnceMoreAndSaysWhatItCouldNotStore) {
    FailingStore store;
    store.failing = true;
    Log log;
    StoringQueue queue(store, {}, log.Say(), nullptr, 1h);
    queue.Start();
    queue.Add(Numbered("52473063"));
    ASSERT_TRUE(WaitFor([&] { return store.tries == 1; }));
    EXPECT_EQ(queue.Stop(), 1u);
    EXPECT_EQ(store.tries, 2);  // without waiting an hour for the next try
    EXPECT_EQ(log.With("pass 52473063 of east could not be stored: {\"number\": \"52473063\"}"), 1);
}

TEST(StoringQueue, StoppingStoresWhatCameInLast) {
    MemoryPassStore store;
    Log log;
    StoringQueue queue(store, {}, log.Say(), nullptr);
    queue.Start();
    for (int i = 0; i < 20; ++i) queue.Add(Numbered(std::to_string(10000000 + i)));
    EXPECT_EQ(queue.Stop(), 0u);
    EXPECT_EQ(store.FindPasses(PassQuery{}).size(), 20u);
}

}  // namespace
}  // namespace kalvero
