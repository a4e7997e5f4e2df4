#pragma once
#include <string>

namespace kalvero {

// `url` with the password of its user information (scheme://user:password@host)
// replaced by "***", so that pages and the API never show a camera's
// credentials. Anything without one comes back unchanged.
std::string RedactedUrl(const std::string& url);

}  // namespace kalvero
