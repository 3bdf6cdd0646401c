/*
 * Runs a Python HTTP server as a child process and talks to it through files in a temporary
 * folder. The routes table goes to routes.json before launch, and SetRoutes swaps it later. The
 * script writes each request it receives as a .txt file in the requests folder, and Requests
 * parses those files back. The constructor reads the port from the script's first output line; if
 * that line does not arrive within ten seconds, port_ stays 0 and Started() reports failure.
 */
#include "tests/support/HttpTestServer.h"

#include <algorithm>
#include <cstdio>

#include "1-core/AsciiText.h"

namespace tarvelle::test {

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name))
      return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

HttpTestServer::HttpTestServer(const std::string& routesJson, int port)
    : HttpTestServer(routesJson, port, {}, {}) {}

HttpTestServer::HttpTestServer(const std::string& routesJson, int port,
                               const std::string& certificate, const std::string& key) {
  std::filesystem::create_directory(dir_.File("requests"));
  WriteFile(dir_.File("routes.json"), routesJson);
  // The script takes the routes file, the requests folder and the port, plus the certificate and
  // key only when TLS is wanted.
  std::vector<std::string> argv{
      "/usr/bin/python3", TARVELLE_SOURCE_DIR "/tests/support/http_test_server.py",
      dir_.File("routes.json").string(), dir_.File("requests").string(), std::to_string(port)};
  if (!certificate.empty()) {
    argv.push_back(certificate);
    argv.push_back(key);
  }
  process_ = std::make_unique<ServerProcess>(argv);
  if (!process_->Started() || !process_->WaitForOutput("\n", std::chrono::seconds(10)))
    return;
  // The first output line begins with the listening port, so asking for port 0 yields the port the
  // system picked; if no number is there, port_ keeps 0.
  std::sscanf(process_->Output().c_str(), "%d", &port_);
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::SetRoutes(const std::string& routesJson) {
  WriteFile(dir_.File("routes.next"), routesJson);
  // Writing a side file and renaming it over the table swaps it in one step, so the server never
  // reads a half-written routes.json.
  std::filesystem::rename(dir_.File("routes.next"), dir_.File("routes.json"));
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("requests"))) {
    if (entry.path().extension() == ".txt")
      files.push_back(entry.path());
  }
  // Requests come back in file-name order; other files in the folder are ignored.
  std::sort(files.begin(), files.end());
  std::vector<RecordedRequest> requests;
  for (const auto& file : files) {
    std::string raw = ReadFile(file);
    RecordedRequest request;
    // The head ends at the first blank line; if there is none, the whole file is head and the body
    // stays empty.
    std::size_t headEnd = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, headEnd);
    request.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    // Each pass takes the line after the previous CR LF; "Host: a" gives ("Host", "a"), and a line
    // without ": " is dropped.
    while (lineEnd != std::string::npos) {
      std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      std::string line =
          head.substr(start, lineEnd == std::string::npos ? lineEnd : lineEnd - start);
      std::size_t colon = line.find(": ");
      if (colon != std::string::npos) {
        request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
      }
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace tarvelle::test
