// What the pages, the API and the CSV export say about the stored passes:
// searches, one pass, its crop, corrections, escaping and a failing store.
#include <nlohmann/json.hpp>

#include "WebTestServer.h"

namespace kalvero {
namespace {

using Json = nlohmann::json;

class WebServerPasses : public ::testing::Test {
protected:
    void SetUp() override {
        // ids 1..5, not stored in time order.
        web.memory.AddPass(WebSamplePass("east", "52473063", "2026-12-08T10:00:00.000Z"), {});
        web.memory.AddPass(WebSamplePass("west", "11112222", "2026-12-08T12:00:00.000Z"), {});
        web.memory.AddPass(WebSamplePass("east", "33334730", "2026-12-07T23:59:59.999Z"), {});
        web.memory.AddPass(WebSamplePass("west", "52470000", "2026-12-08T12:30:00.000Z", false), {});
        web.memory.AddPass(WebSamplePass("east", "99990000", "2026-12-08T11:00:00.000Z"), {});
        web.board.Add("east", "rtsp://user:pw@east/stream", false);
        web.board.Add("west", "rtsp://west/stream", false);
        web.Start();
    }
    Json GetJson(const std::string& path, int status = 200) {
        httplib::Client client = web.Client();
        const auto res = client.Get(path.c_str(), web.Bearer());
        EXPECT_TRUE(res) << path;
        if (!res) return Json();
        EXPECT_EQ(res->status, status) << path << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << path;
        const Json json = Json::parse(res->body, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << res->body;
        return json;
    }
    httplib::Result PostCorrection(const std::string& id, const std::string& body) {
        httplib::Client client = web.Client();
        return client.Post(("/api/passes/" + id + "/correction").c_str(), web.Bearer(), body, "application/json");
    }
    static std::vector<long long> Ids(const Json& list) {
        std::vector<long long> ids;
        for (const Json& pass : list) ids.push_back(pass.at("id").get<long long>());
        return ids;
    }
    WebTestServer web;
};

struct SearchCase {
    const char* query;
    std::vector<long long> ids;  // newest first
};
void PrintTo(const SearchCase& c, std::ostream* out) { *out << "?" << c.query; }

class WebServerSearch : public WebServerPasses, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(WebServerSearch, FindsThePassesNewestFirst) {
    EXPECT_EQ(Ids(GetJson(std::string("/api/passes?") + GetParam().query)), GetParam().ids) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, WebServerSearch,
    ::testing::Values(SearchCase{"", {4, 2, 5, 1, 3}}, SearchCase{"number=4730", {1, 3}},
                      SearchCase{"number=52473063", {1}}, SearchCase{"number=0000", {4, 5}},
                      SearchCase{"camera=east", {5, 1, 3}}, SearchCase{"camera=west&number=5247", {4}},
                      SearchCase{"camera=north", {}}, SearchCase{"from=2026-12-08T00:00:00.000Z", {4, 2, 5, 1}},
                      SearchCase{"to=2026-12-08T11:00:00Z", {5, 1, 3}},
                      SearchCase{"from=2026-12-08T11:00&to=2026-12-08T12:00", {2, 5}},  // datetime-local, whole minute
                      SearchCase{"to=2026-12-07T23:59", {3}},  // to the minute takes in its last millisecond
                      SearchCase{"from=2026-12-08T10:00:00.001Z", {4, 2, 5}}, SearchCase{"limit=2", {4, 2}},
                      SearchCase{"limit=2&page=2", {5, 1}}));

class WebServerBadSearch : public WebServerPasses, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebServerBadSearch, IsABadRequestWithAReason) {
    const Json json = GetJson(std::string("/api/passes?") + GetParam(), 400);
    ASSERT_TRUE(json.is_object());
    EXPECT_FALSE(json.value("error", "").empty());
}

INSTANTIATE_TEST_SUITE_P(Queries, WebServerBadSearch,
                         ::testing::Values("limit=0", "limit=10001", "limit=-5", "limit=ten", "limit=99999999999999",
                                           "from=yesterday", "to=2026-13-01T00:00:00Z", "from=2026-12-08", "number=52a",
                                           "number=123456789", "page=0"));

TEST_F(WebServerPasses, OnePassCarriesEveryFieldItsScoresAndNoCameraPassword) {
    const Json pass = GetJson("/api/passes/1");
    EXPECT_EQ(pass.at("id"), 1);
    EXPECT_EQ(pass.at("number"), "52473063");
    EXPECT_TRUE(pass.at("corrected_number").is_null());
    EXPECT_EQ(pass.at("camera"), "east");
    EXPECT_EQ(pass.at("start_time"), "2026-12-08T10:00:00.000Z");
    EXPECT_EQ(pass.at("end_time"), "2026-12-08T10:00:00.000Z");
    EXPECT_EQ(pass.at("frames_read"), 3);
    EXPECT_EQ(pass.at("direction"), "left");
    EXPECT_DOUBLE_EQ(pass.at("best_score").get<double>(), 0.875);
    EXPECT_EQ(pass.at("check_digit"), true);
    EXPECT_EQ(pass.at("first_frame"), 10) << "the record's other fields come along";
    EXPECT_EQ(pass.at("file"), "rtsp://user:***@cam/stream");
    EXPECT_EQ(pass.at("scores"), Json::parse("[[10, 0.5], [11, 0.875], [12, 0.75]]"));
    EXPECT_EQ(pass.at("crop"), "/api/passes/1/crop.png");
    EXPECT_TRUE(GetJson("/api/passes/4").at("crop").is_null());
    EXPECT_FALSE(GetJson("/api/passes")[0].contains("scores")) << "lists leave the scores out";
    EXPECT_FALSE(GetJson("/api/passes/77", 404).value("error", "").empty());
}

TEST_F(WebServerPasses, CropIsThePngStoredAndAbsentCropsAreNotFound) {
    httplib::Client client = web.Client();
    const auto res = client.Get("/api/passes/2/crop.png", web.Bearer());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    const std::vector<unsigned char> stored = web.memory.Pass(2)->cropPng;
    EXPECT_EQ(res->body, std::string(stored.begin(), stored.end()));
    for (const char* path : {"/api/passes/4/crop.png", "/api/passes/77/crop.png"}) {
        const auto none = client.Get(path, web.Bearer());
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404) << path;
    }
}

TEST_F(WebServerPasses, CorrectionIsReportedBesideTheReadNumberEverywhere) {
    const auto res = PostCorrection("1", R"({"number": "52473064"})");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json::parse(res->body).at("corrected_number"), "52473064");

    const StoredPass stored = *web.memory.Pass(1);
    EXPECT_EQ(stored.correctedNumber, "52473064");
    EXPECT_EQ(stored.number, "52473063");
    ASSERT_TRUE(ParseIsoUtc(stored.correctedAt)) << stored.correctedAt;
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *ParseIsoUtc(stored.correctedAt)),
              std::chrono::minutes(1));
    EXPECT_EQ(web.memory.OutboxLength(), 1) << "the correction is announced to the webhook";

    const Json listed = GetJson("/api/passes?number=52473064");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at("number"), "52473063");
    EXPECT_EQ(listed[0].at("corrected_number"), "52473064");
    EXPECT_EQ(listed[0].at("corrected_at"), stored.correctedAt);
    EXPECT_EQ(GetJson("/api/passes/1").at("corrected_number"), "52473064");

    httplib::Client client = web.Client();
    const auto csv = client.Get("/passes.csv?number=5247306", web.Bearer());
    ASSERT_TRUE(csv);
    EXPECT_NE(csv->body.find("\r\n1,52473063,52473064," + stored.correctedAt + ",east,"), std::string::npos)
        << csv->body;
    const auto page = client.Get("/passes/1", web.Bearer());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Corrected to <span class=\"num\">52473064</span>"), std::string::npos);
    const auto list = client.Get("/", web.Bearer());
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("52473064</span><span class=\"read\" title=\"read as\">52473063"), std::string::npos);
}

class WebServerBadCorrection : public WebServerPasses, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebServerBadCorrection, IsRefusedAndChangesNothing) {
    const auto res = PostCorrection("1", GetParam());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << GetParam();
    EXPECT_FALSE(Json::parse(res->body).value("error", "").empty());
    EXPECT_TRUE(web.memory.Pass(1)->correctedNumber.empty());
    EXPECT_EQ(web.memory.OutboxLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, WebServerBadCorrection,
                         ::testing::Values(R"({"number": "5247306"})", R"({"number": "524730633"})",
                                           R"({"number": "5247306a"})", R"({"number": "5247 063"})",
                                           R"({"number": 52473063})", R"({"number": "５２４７３０６３"})",
                                           R"({"number": "52473063\n"})", R"({"digits": "52473063"})", "[]", "52473063",
                                           "{\"number\": ", ""));

TEST_F(WebServerPasses, CorrectionOfAnUnknownPassIsNotFound) {
    const auto res = PostCorrection("77", R"({"number": "52473064"})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(web.memory.OutboxLength(), 0);
}

TEST_F(WebServerPasses, PageCorrectionRefusesAnythingButEightDigitsWithAMessage) {
    const std::string cookie = web.SignIn();
    httplib::Client client = web.Client();
    const auto refused = client.Post("/passes/1/correction", {{"Cookie", cookie}}, "number=1234567",
                                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("exactly 8 digits"), std::string::npos);
    EXPECT_TRUE(web.memory.Pass(1)->correctedNumber.empty());

    const auto saved = client.Post("/passes/1/correction", {{"Cookie", cookie}}, "number=12345678",
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 303);
    EXPECT_EQ(saved->get_header_value("Location"), "/passes/1?corrected=1");
    EXPECT_EQ(web.memory.Pass(1)->correctedNumber, "12345678");
}

TEST_F(WebServerPasses, CsvExportsTheWholeSearchWithQuotedFields) {
    StoredPass odd = WebSamplePass("yard \"A\", gate 2", "44445555", "2026-12-09T08:00:00.000Z");
    web.memory.AddPass(odd, {});
    web.memory.AddPass(WebSamplePass("=HYPERLINK(\"x\")", "44446666", "2026-12-09T07:00:00.000Z"), {});
    httplib::Client client = web.Client();
    const auto res = client.Get("/passes.csv?number=4444", web.Bearer());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"passes.csv\"");
    const std::string expected =
        "id,number,corrected_number,corrected_at,camera,start_time,end_time,frames_read,direction,best_score,"
        "best_frame,check_digit\r\n"
        "6,44445555,,,\"yard \"\"A\"\", gate 2\",2026-12-09T08:00:00.000Z,2026-12-09T08:00:00.000Z,3,left,0.875,11,"
        "true\r\n"
        "7,44446666,,,\"'=HYPERLINK(\"\"x\"\")\",2026-12-09T07:00:00.000Z,2026-12-09T07:00:00.000Z,3,left,0.875,11,"
        "true\r\n";
    EXPECT_EQ(res->body, expected);
    const auto all = client.Get("/passes.csv?page=2", web.Bearer());
    ASSERT_TRUE(all);
    EXPECT_EQ(std::count(all->body.begin(), all->body.end(), '\n'), 8) << "the export ignores paging";
}

TEST_F(WebServerPasses, ListPagesBySearchAndLinksTheCsvOfTheSameSearch) {
    for (int i = 0; i < 60; ++i) {
        web.memory.AddPass(WebSamplePass("east", "7777" + std::to_string(1000 + i), "2026-12-01T00:00:00.000Z"), {});
    }
    httplib::Client client = web.Client();
    const auto first = client.Get("/?number=7777&camera=east", web.Bearer());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    const auto rows = [](const std::string& html) {
        std::size_t count = 0;
        for (std::size_t at = html.find("<tr data-id="); at != std::string::npos;
             at = html.find("<tr data-id=", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(rows(first->body), 50u);
    EXPECT_NE(first->body.find("href=\"/?number=7777&amp;camera=east&amp;page=2\">Older"), std::string::npos);
    EXPECT_NE(first->body.find("href=\"/passes.csv?number=7777&amp;camera=east\""), std::string::npos);
    EXPECT_NE(first->body.find("<option value=\"east\" selected>"), std::string::npos);
    const auto second = client.Get("/?number=7777&camera=east&page=2", web.Bearer());
    ASSERT_TRUE(second);
    EXPECT_EQ(rows(second->body), 10u);
    EXPECT_EQ(second->body.find(">Older"), std::string::npos);
    const auto bad = client.Get("/?from=soon", web.Bearer());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("Search not understood"), std::string::npos);
}

TEST_F(WebServerPasses, TextsFromPassesCamerasAndRequestsAreEscaped) {
    const std::string evil = "<script>alert('x')</script>";
    web.memory.AddPass(WebSamplePass(evil, "12121212", "2026-12-09T00:00:00.000Z"), {});
    web.board.Add(evil, "rtsp://" + evil, false);
    web.board.Connected(evil, false, evil);
    httplib::Client client = web.Client();
    for (const std::string path : {"/", "/passes/6", "/cameras", "/?number=%3Cb%3E", "/?camera=%3Cscript%3E"}) {
        const auto res = client.Get(path.c_str(), web.Bearer());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->body.find("<script>"), std::string::npos) << path;
        EXPECT_EQ(res->body.find("<b>"), std::string::npos) << path;
    }
    const auto page = client.Get("/cameras", web.Bearer());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page->body.find("rtsp://user:***@east/stream"), std::string::npos);
    EXPECT_EQ(page->body.find(":pw@"), std::string::npos);
}

// A store that fails every call, as a database that went away does.
class FailingStore : public MemoryPassStore {
public:
    std::vector<StoredPass> FindPasses(const PassQuery&) override { throw StoreError("database is locked"); }
    std::optional<StoredPass> Pass(long long) override { throw StoreError("database is locked"); }
    bool Correct(long long, const std::string&, const std::string&, const std::vector<std::string>&) override {
        throw StoreError("database is locked");
    }
    long long CountPasses(const std::string&, const std::string&) override { throw StoreError("database is locked"); }
    long long OutboxLength() override { throw StoreError("database is locked"); }
};

TEST(WebServerFailingStore, AnswersServiceUnavailableWithTheReasonAndKeepsServing) {
    FailingStore store;
    WebTestServer web(&store);
    web.board.Add("east", "rtsp://east", false);
    web.Start();
    httplib::Client client = web.Client();
    for (const char* path :
         {"/api/passes", "/api/passes/1", "/api/passes/1/crop.png", "/", "/passes/1", "/passes.csv"}) {
        const auto res = client.Get(path, web.Bearer());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 503) << path;
        EXPECT_NE(res->body.find("database is locked"), std::string::npos) << path;
    }
    const auto post =
        client.Post("/api/passes/1/correction", web.Bearer(), R"({"number": "12345678"})", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 503);
    for (const char* path : {"/cameras", "/api/cameras", "/metrics"}) {
        const auto res = client.Get(path, web.Bearer());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path << ": what the board knows still shows";
    }
    const Json cameras = Json::parse(client.Get("/api/cameras", web.Bearer())->body);
    EXPECT_TRUE(cameras[0].at("passes_today").is_null());
    web.Stop();
    EXPECT_NE(web.log.str().find("database is locked"), std::string::npos);
}

}  // namespace
}  // namespace kalvero
