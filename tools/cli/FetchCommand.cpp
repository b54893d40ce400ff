/*
 * Sends one GET or POST and reports on the answer. fetch turns the options into settings of a
 * single HttpRequest, which passes the body piece by piece to BodySink::write; the status, headers
 * and byte count are printed once the request is over. The exit code does not reflect the HTTP
 * status: a 404 is printed and still returns 0, while 1 means an unreadable file and 2 bad
 * arguments.
 */
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpStatusText.h"
#include "tools/cli/Command.h"
#include "tools/cli/DevSecret.h"

namespace {

// Counts the body (and copies it to standard output with --body) as it
// arrives, so a large download is never held in memory.
struct BodySink {
    bool print = false;
    unsigned long long size = 0;

    // Returns length when the piece was taken and 0 when standard output did not accept all of it.
    // The piece is counted first, so one that could not be printed is still in size.
    unsigned long write(const char* data, unsigned long length) {
        size += length;
        if (print && std::fwrite(data, 1, length, stdout) != length) return 0;
        return length;
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: tessel fetch [--cafile FILE] [--timeout MS] [-H 'Name: value']... [--post BODY]"
                 " [--post-file FILE] [--secret-file FILE] [--body] URL\n"
                 "  --secret-file FILE  sends the local cloud's development secret (its state folder's\n"
                 "                      dev-secret), which its development routes need\n");
    // Returned so that fetch can leave with "return usage()".
    return 2;
}

int fetch(const std::vector<std::string>& args) {
    net::HttpRequest request;
    BodySink sink;
    std::string url, post;
    bool isPost = false;
    // Files named by options are read during this loop, so an unreadable one ends the command
    // before anything is sent.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--cafile" && hasValue) {
            request.setCaFile(args[++i]);
        } else if (a == "--timeout" && hasValue) {
            request.setTimeout(std::atoi(args[++i].c_str()));
        } else if ((a == "-H" || a == "--header") && hasValue) {
            request.setHeader(args[++i]);
        } else if (a == "--secret-file" && hasValue) {
            std::string secret, error;
            if (!cli::readDevSecret(args[++i], secret, error)) {
                std::fprintf(stderr, "tessel fetch: %s\n", error.c_str());
                return 1;
            }
            // readDevSecret cuts the text at its first line break, so the secret cannot split this
            // header line in two.
            request.setHeader(std::string(cli::kDevSecretHeader) + ": " + secret);
        } else if (a == "--post" && hasValue) {
            post = args[++i];
            // Kept apart from post, so that an empty body is still sent as a POST.
            isPost = true;
        } else if (a == "--post-file" && hasValue) {
            // The file's bytes as they are (a packed asset holds NULs).
            std::FILE* in = std::fopen(args[++i].c_str(), "rb");
            if (!in) {
                std::fprintf(stderr, "tessel fetch: cannot read %s\n", args[i].c_str());
                return 1;
            }
            // --post and --post-file each replace the body, so the last one given wins.
            post.clear();
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) post.append(buffer, n);
            // fread returns 0 at the end of the file and on an error alike; only ferror tells them
            // apart, and it must be asked before fclose.
            const bool failed = std::ferror(in) != 0;
            std::fclose(in);
            if (failed) {
                std::fprintf(stderr, "tessel fetch: cannot read %s\n", args[i].c_str());
                return 1;
            }
            isPost = true;
        } else if (a == "--body") {
            sink.print = true;
        } else if (!a.empty() && a[0] == '-') {
            // An option that lacks its value also ends here, since its test above needs hasValue.
            return usage();
        } else if (url.empty()) {
            url = a;
        } else {
            return usage();
        }
    }
    if (url.empty()) return usage();

    // The request gets the sink's address, so the sink has to live until the execute call returns.
    request.setWriteFunction(net::HttpRequest::WriteFunction(&sink, &BodySink::write));
    net::HttpResponse response = isPost ? request.executePost(url, post) : request.executeGet(url);
    // Pushes the body out before the summary, which keeps their order when both streams go to one
    // terminal.
    if (sink.print) std::fflush(stdout);
    // With --body the body came first on standard output; the summary goes
    // to standard error then, so the body stays clean.
    FILE* out = sink.print ? stderr : stdout;
    const char* text = net::getHttpStatusText(response.status);
    // Avoids printing the number twice: for status 404 a text "404 Not Found" is printed as it is,
    // while a text "Not Found" would get "404 " in front.
    if (std::string(text).compare(0, std::to_string(response.status).size(),
                                  std::to_string(response.status)) == 0)
        std::fprintf(out, "%s\n", text);
    else
        std::fprintf(out, "%d %s\n", response.status, text);
    // Shown only when it differs from the URL asked for, as after a redirect.
    if (response.url != url) std::fprintf(out, "final URL: %s\n", response.url.c_str());
    for (const std::string& line : response.headers) std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "body: %llu bytes\n", sink.size);
    return 0;
}

}  // namespace

TESSEL_COMMAND("fetch",
               "[--cafile FILE] [--timeout MS] [-H LINE] [--post BODY | --post-file FILE] [--secret-file FILE] "
               "[--body] URL",
               "GET (or POST) a URL; print the status, the header lines and the body size", fetch);
