// A camera's password never reaches a page or the API.
#include <gtest/gtest.h>

#include "serve/WebRedactedUrl.h"

namespace kalvero {
namespace {

struct UrlCase {
    const char* url;
    const char* shown;
};
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.url; }

class WebRedactedUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebRedactedUrl, HidesOnlyThePassword) { EXPECT_EQ(RedactedUrl(GetParam().url), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Urls, WebRedactedUrl,
    ::testing::Values(UrlCase{"rtsp://admin:hunter2@10.0.0.5:554/stream1", "rtsp://admin:***@10.0.0.5:554/stream1"},
                      UrlCase{"rtsp://admin:p@ss@cam/s", "rtsp://admin:***@cam/s"},
                      UrlCase{"http://u:p@cam", "http://u:***@cam"},
                      UrlCase{"srt://u:p@cam:9000?mode=caller&x=a@b", "srt://u:***@cam:9000?mode=caller&x=a@b"},
                      UrlCase{"rtsp://admin@cam/stream", "rtsp://admin@cam/stream"},
                      UrlCase{"rtsp://cam:554/user:pw@path", "rtsp://cam:554/user:pw@path"},
                      UrlCase{"/videos/a:b@c.mp4", "/videos/a:b@c.mp4"}, UrlCase{"", ""}));

}  // namespace
}  // namespace kalvero
