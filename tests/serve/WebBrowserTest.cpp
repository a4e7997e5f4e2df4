// The page in a real browser: headless Chromium driven by
// browser/page_test.py (Debian's python3-selenium and chromium-driver)
// against a server over a store of drawn passes. Skipped where they are
// not installed. Screenshots go to <build>/web-screenshots.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "WebTestServer.h"

namespace kalvero {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDriver = "/usr/bin/chromedriver";

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The source folder, as CMake recorded it for this build folder.
std::string SourceFolder() {
    std::ifstream cache(std::string(KALVERO_BUILD_DIR) + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return {};
}

StoredPass Drawn(const std::string& camera, const std::string& number, const std::string& start, int frames,
                 const std::string& direction, double best) {
    StoredPass pass = WebSamplePass(camera, number, start);
    pass.direction = direction;
    pass.framesRead = frames;
    pass.scores.clear();
    for (int i = 0; i < frames; ++i) {
        const double rise = 1.0 - std::abs(i - frames / 2.0) / frames;
        pass.scores.emplace_back(120 + i, static_cast<float>(best * rise));
    }
    pass.bestScore = best;
    pass.bestFrame = 120 + frames / 2;
    pass.endTime = start.substr(0, 17) + "09.480Z";
    return pass;
}

TEST(WebBrowser, SignsInSearchesCorrectsAndFindsTheCorrection) {
    if (!Exists(kDriver) || !Exists(kPython) ||
        std::system("/usr/bin/python3 -c 'import selenium' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs chromium-driver and python3-selenium";
    }
    const std::string script = SourceFolder() + "/tests/serve/browser/page_test.py";
    ASSERT_TRUE(Exists(script)) << script;

    WebTestServer web;
    const char* numbers[] = {"31804730", "61807311", "21564730", "84471290", "33914476", "52473068",
                             "70126654", "12284730", "40517739", "95520186", "66014473", "23378805"};
    for (int i = 0; i < 12; ++i) {
        char start[48];  // room for any int in the fields: at -O1 GCC cannot bound them
        std::snprintf(start, sizeof start, "2026-12-08T%02d:%02d:03.120Z", 8 + i / 2, (i * 17) % 60);
        web.memory.AddPass(Drawn(i % 3 == 0 ? "west" : "east", numbers[i], start, 6 + i % 5, i % 2 ? "left" : "right",
                                 0.62 + 0.03 * (i % 11)),
                           {});
    }
    StoredPass cropless = Drawn("gate", "44410000", "2026-12-08T14:00:00.000Z", 4, "none", 0.55);
    cropless.cropPng.clear();
    web.memory.AddPass(cropless, {});
    web.board.Add("east", "rtsp://viewer:secret@east-gate/stream1", false);
    web.board.Add("west", "rtsp://west-gate/stream1", false);
    web.board.Add("gate", "/srv/videos/gate-2026-12-08.mp4", true);
    const TimeOfDay now = std::chrono::system_clock::now();
    for (int i = 0; i < 50; ++i) web.board.FrameRead("east", now - std::chrono::milliseconds(40 * (50 - i)), 0.01);
    web.board.Connected("west", false, "connection refused");
    web.board.FrameRead("gate", now - std::chrono::minutes(3), 0.01);
    web.board.Finished("gate");
    web.Start();

    const std::string out = std::string(KALVERO_BUILD_DIR) + "/web-screenshots";
    const std::string command = "/usr/bin/timeout 300 " + std::string(kPython) + " " + script +
                                " --base http://127.0.0.1:" + std::to_string(web.Port()) + " --token " + kWebTestToken +
                                " --out " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(web.memory.Pass(6)->correctedNumber, "52473063");
    EXPECT_TRUE(Exists(out + "/list.png"));
    EXPECT_TRUE(Exists(out + "/pass.png"));
}

}  // namespace
}  // namespace kalvero
