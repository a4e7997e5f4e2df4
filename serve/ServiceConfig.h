#pragma once
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition_common/RecognitionEngine.h"
#include "serve/WebhookConfig.h"

namespace kalvero {

// One camera of the service, as its configuration names it.
struct CameraConfig {
    std::string name;   // unique among the cameras; names its passes
    std::string url;    // a stream address (rtsp://, http(s)://, udp://, srt://, ...) or a file path
    bool isFile = false;  // a file path: read once from the start of the service
    bool hasZone = false;
    cv::Rect zone;        // scaled-frame pixels, as kalvero-read --zone
    RecognitionEngine engine = RecognitionEngine::Learned;
    float zoom = 1.0f;    // 0.3..1
    int digitHeight = 0;  // as kalvero-read --digit-height; 0: none given
    std::optional<int> depth;      // as kalvero-read --depth; none: the reader's
    std::optional<int> threshold;  // as kalvero-read --threshold; none: the reader's
    int line = 0;         // the configuration's line the camera starts on
};

// What kalvero-serve reads from its YAML file.
struct ServiceConfig {
    // A SQLite file, or postgresql://user:password@host/dbname.
    std::string storage = "/var/lib/kalvero/passes.db";
    std::string listen = "127.0.0.1:8080";  // the web page's and API's "host:port"
    std::string token;  // the bearer token of the API and the page's sign-in (token_file read)
    std::vector<CameraConfig> cameras;
    std::vector<WebhookConfig> webhooks;
};

// Reads the configuration at `path`:
//
//   storage: /var/lib/kalvero/passes.db   # optional
//   http:
//     listen: 127.0.0.1:8080              # optional
//     token: change-me                    # or token_file: PATH (one of them)
//   cameras:
//     - name: east
//       url: rtsp://camera-east/stream1
//       zone: [0, 110, 640, 80]           # optional, and engine, zoom, digit_height,
//                                         # depth and threshold, as kalvero-read takes them
//   webhooks:
//     - url: https://yard.example/passes
//       secret: hmac-key                  # optional
//
// A relative file path (a file camera, token_file) is taken from the
// configuration's folder. False with `error` set when anything is wrong,
// the message naming the file and line:
// "kalvero.yaml:7: unknown key 'zome' in camera 'east'".
bool LoadServiceConfig(const std::string& path, ServiceConfig& config, std::string& error);

// The same for a configuration's text; `name` stands for its file in the
// messages and `folder` is where relative paths start.
bool ParseServiceConfig(const std::string& text, const std::string& name, const std::string& folder,
                        ServiceConfig& config, std::string& error);

// The camera's address as the service shows and records it: a stream's
// user and password ("rtsp://user:pw@host/s") left out.
std::string ShownUrl(const CameraConfig& camera);

// kalvero-read's arguments that read `camera` as configured: its address and
// its zone, engine, zoom, digit height, depth and threshold options.
std::vector<std::string> ReaderArguments(const CameraConfig& camera);

}  // namespace kalvero
